#include "base/device_type.h"
#include "service_api/account_store.h"
#include "service_api/api_endpoints.h"
#include "service_api/auth_service.h"
#include "service_api/device_info.h"
#include "service_api/login_controller.h"
#include "service_api/qr_login_service.h"
#include "service_api/qr_poll.h"
#include "service_api/support/account_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace talv {
namespace {

using test::AccountTest;

class QrLoginTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_TRUE(configure()); // signed out: no stored token
        controller = std::make_unique<LoginController>(*client);
        controller->setQrConfirmedCallback([this] { ++confirmed; });
        controller->setQrExpiredCallback([this] { ++expired; });
    }
    void TearDown() override
    {
        controller.reset();
        AccountTest::TearDown();
    }

    void startQr()
    {
        bool done = false;
        controller->startQrLogin([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }
    QString shownCode() const
    {
        return QJsonDocument::fromJson(controller->qrContent().toUtf8())
            .object()
            .value(QStringLiteral("deviceCode"))
            .toString();
    }
    // The device codes of the status requests the peer saw, in order.
    QStringList polledCodes()
    {
        QStringList codes;
        for (const QJsonObject &entry : peer->journalFor(QStringLiteral("/api/v1/qr_login/status")))
            codes.append(QUrlQuery(entry.value(QStringLiteral("query")).toString())
                             .queryItemValue(QStringLiteral("device_code"), QUrl::FullyDecoded));
        return codes;
    }
    void setStatus(const QString &code, const char *status)
    {
        peer->control(QStringLiteral("qr"),
                      {{"device_code", code}, {"status", status}, {"email", kEmail}});
    }
    static double msOf(const QJsonObject &entry)
    {
        return entry.value(QStringLiteral("ms")).toDouble();
    }
    static double interval() { return double(timings().qrPollInterval.count()); }

    std::unique_ptr<LoginController> controller;
    int confirmed = 0;
    int expired = 0;
};

TEST_F(QrLoginTest, ACodeIsPolledUntilThePhoneConfirmsIt)
{
    startQr();
    EXPECT_EQ(controller->qrMinutes(), 5);
    const QString code = shownCode();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(controller->qrContent(),
              QStringLiteral("{\"deviceCode\":\"%1\",\"deviceName\":\"%2\"}")
                  .arg(code, DeviceInfo::deviceName()));

    // Pending: polled every interval, the first check one interval after the code came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledCodes().size() >= 2; }, 10000));
    const auto generated = peer->journalFor(QStringLiteral("/api/v1/qr_login/generate"));
    const auto checks = peer->journalFor(QStringLiteral("/api/v1/qr_login/status"));
    ASSERT_EQ(generated.size(), 1);
    EXPECT_GE(msOf(checks[0]) - msOf(generated[0]), 0.9 * interval());
    EXPECT_EQ(confirmed, 0);

    // The phone, signed in to the same account, confirms the code.
    ApiClient phone(peer->apiBaseUrl(), HttpClient::plainTransports());
    AuthService::attachTo(phone);
    const QString phoneAccess = signIn(); // stores the phone's tokens in this process's store
    bool phoneReady = false;
    phone.configure(peer->apiBaseUrl(), [&] { phoneReady = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return phoneReady; }, 10000));
    QrLoginService phoneSide(phone);
    std::optional<Result<JsonValue>> answer;
    phoneSide.confirm(code, [&](const Result<JsonValue> &a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value().value(QStringLiteral("ret")).toInteger(), 1);
    const auto verify = peer->journalFor(QStringLiteral("/api/v1/qr_login/verify"));
    ASSERT_EQ(verify.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(verify[0].value(QStringLiteral("body")).toString().toUtf8())
                  .object()
                  .value(QStringLiteral("jwt_token"))
                  .toString(),
              phoneAccess);

    // This machine is signed in with tokens of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed == 1; }, 10000));
    const auto access = secret(SecretStore::accessTokenEntry);
    ASSERT_TRUE(access.has_value());
    EXPECT_NE(*access, phoneAccess);
    EXPECT_TRUE(secret(SecretStore::refreshTokenEntry).has_value());
    EXPECT_EQ(preference("login_action"), QStringLiteral("1"));
    EXPECT_FALSE(client->tokenInvalid());
    EXPECT_EQ(client->httpClient().options().headers.value("Authorization"),
              "Bearer " + access->toUtf8());
    EXPECT_FALSE(controller->isQrPolling());
    EXPECT_FALSE(controller->isQrCountingDown());

    // Nothing more is asked, nothing runs twice.
    QTest::qWait(int(interval())); // a check already under way may still arrive
    const qsizetype polled = polledCodes().size();
    // Several intervals pass: no further check (a check that nothing happens).
    QTest::qWait(int(3 * interval()));
    EXPECT_EQ(polledCodes().size(), polled);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(expired, 0);
    EXPECT_TRUE(allToasts().isEmpty()) << allToasts().join(QLatin1Char('|')).toStdString();

    // No code, QR content or token reaches the log.
    const QString text = log.text();
    for (const QString &secretText : {code, controller->qrContent(), *access, phoneAccess})
        EXPECT_FALSE(text.contains(secretText)) << secretText.toStdString();

    // A confirmation without a usable token sends a null token and is refused.
    secrets->remove(QLatin1String(SecretStore::accessTokenEntry), nullptr,
                    [](const SecretResult &) {});
    answer.reset();
    phoneSide.confirm(code, [&](const Result<JsonValue> &a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value().value(QStringLiteral("ret")).toInteger(), 0);
    const auto second = peer->journalFor(QStringLiteral("/api/v1/qr_login/verify"));
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second[1]
                    .value(QStringLiteral("body"))
                    .toString()
                    .contains(QStringLiteral("\"jwt_token\":null")));
}

TEST_F(QrLoginTest, TheServicesExpiredStatusPollsOnUntilTheCountdownEnds)
{
    timings().qrPollInterval = std::chrono::milliseconds(50);
    const int ticks = 10;
    peer->control(QStringLiteral("qr_expire"), {{"expire_time", ticks}});
    QElapsedTimer clock;
    clock.start();
    startQr();
    EXPECT_EQ(controller->qrMinutes(), 0);
    setStatus(shownCode(), "expired");

    ASSERT_TRUE(QTest::qWaitFor([&] { return expired == 1; }, 10000));
    // The tick after the last second of validity, not before.
    EXPECT_GE(clock.elapsed(),
              qint64(0.9 * (ticks + 1) * double(timings().qrCountdownTick.count())));
    EXPECT_GE(polledCodes().size(), 3); // "expired" from the service did not stop the poll
    EXPECT_FALSE(controller->isQrPolling());
    EXPECT_FALSE(controller->isQrCountingDown());
    QTest::qWait(int(2 * interval())); // a check sent just before the end may still arrive
    const qsizetype polled = polledCodes().size();
    // Several intervals pass: no further check (a check that nothing happens).
    QTest::qWait(int(4 * interval()));
    EXPECT_EQ(polledCodes().size(), polled);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(secret(SecretStore::accessTokenEntry).has_value());

    // The minutes shown follow the validity, cut to whole minutes.
    peer->control(QStringLiteral("qr_expire"), {{"expire_time", 90}});
    startQr();
    EXPECT_EQ(controller->qrMinutes(), 1);
}

TEST_F(QrLoginTest, ANewCodeReplacesTheRunningOne)
{
    startQr();
    const QString first = shownCode();
    startQr();
    const QString second = shownCode();
    ASSERT_NE(first, second);
    QTest::qWait(int(interval())); // a check of the first code sent just before may still arrive
    peer->clearJournal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledCodes().size() >= 3; }, 10000));
    EXPECT_EQ(polledCodes().count(first), 0);

    // The old code confirmed late changes nothing; the shown one signs in.
    setStatus(first, "confirmed");
    // Time for the late answer to be seen: it signs nobody in.
    QTest::qWait(int(2 * interval()));
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(secret(SecretStore::accessTokenEntry).has_value());
    setStatus(second, "confirmed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed == 1; }, 10000));

    // Two starts in a row: the answer of the earlier one is dropped, one code is polled.
    AccountStore::setLoginAction(false);
    int finished = 0;
    controller->startQrLogin([&] { ++finished; });
    controller->startQrLogin([&] { ++finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 10000));
    peer->clearJournal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledCodes().size() >= 2; }, 10000));
    EXPECT_EQ(polledCodes().count(shownCode()), polledCodes().size());
}

TEST_F(QrLoginTest, OverlappingChecksRunTheConfirmationOnce)
{
    // Checks answer slower than the poll ticks, so several are under way at once, and nobody
    // stops the poll from outside: the poll itself must count the confirmation once.
    timings().apiTimeout = std::chrono::milliseconds(5000);
    ASSERT_TRUE(configure());
    timings().qrPollInterval = std::chrono::milliseconds(40);
    QrLoginService service(*client);
    std::optional<Result<QrCode>> code;
    service.generate([&](const Result<QrCode> &c) { code = c; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return code.has_value(); }, 10000));
    ASSERT_TRUE(code->ok());
    peer->fault({{"path", "/api/v1/qr_login/status"}, {"delay_ms", 300}});
    int successes = 0;
    QrPoll *poll = service.startPolling(
        code->value().deviceCode, [&] { ++successes; }, &service);
    setStatus(code->value().deviceCode, "confirmed");

    ASSERT_TRUE(QTest::qWaitFor([&] { return successes == 1; }, 10000));
    EXPECT_FALSE(poll->isActive());
    EXPECT_GE(polledCodes().size(), 3);
    QTest::qWait(600); // the checks still under way answer "confirmed" too
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(preference("login_action"), QStringLiteral("1"));
}

TEST_F(QrLoginTest, NoCodeWhileSignedInOnAPhoneOrWhenTheServiceGivesNone)
{
    AccountStore::setLoginAction(true);
    startQr();
    controller->setDeviceTypeSource([] { return TalvDeviceType::phone; });
    AccountStore::setLoginAction(false);
    startQr();
    EXPECT_TRUE(peer->journal().isEmpty());

    controller->setDeviceTypeSource([] { return TalvDeviceType::tv; });
    peer->fault({{"path", "/api/v1/qr_login/generate"},
                 {"status", 200},
                 {"body", R"({"expire_time":300})"},
                 {"times", 1}});
    startQr();
    peer->fault({{"path", "/api/v1/qr_login/generate"},
                 {"status", 200},
                 {"body", R"({"device_code":"dc-x","expire_time":"300"})"},
                 {"times", 1}});
    startQr();
    // Unanswered: the request is sent again twice, then given up.
    peer->fault({{"path", "/api/v1/qr_login/generate"},
                 {"delay_ms", 2 * int(timings().apiTimeout.count())},
                 {"times", 3}});
    startQr();
    EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/qr_login/generate")).size(), 5);
    EXPECT_TRUE(controller->qrContent().isEmpty());
    EXPECT_EQ(controller->qrMinutes(), 5);
    EXPECT_FALSE(controller->isQrPolling());
    EXPECT_FALSE(controller->isQrCountingDown());
    EXPECT_EQ(errorToasts.size(), 1); // the failed request; the unusable answers are logged only

    startQr(); // a television that is signed out gets its code
    EXPECT_FALSE(shownCode().isEmpty());
    EXPECT_TRUE(controller->isQrPolling());
}

// A new QR login ends the code shown so far at once: confirming it while the new code is on its
// way signs nobody in, and the new code is the one polled.
TEST_F(QrLoginTest, ANewStartEndsTheShownCodeAtOnce)
{
    startQr();
    const QString first = shownCode();
    ASSERT_TRUE(controller->isQrPolling());
    peer->fault(
        {{"path", "/api/v1/qr_login/generate"}, {"delay_ms", int(3 * interval())}, {"times", 1}});
    bool done = false;
    controller->startQrLogin([&] { done = true; });
    EXPECT_FALSE(controller->isQrPolling());
    EXPECT_FALSE(controller->isQrCountingDown());
    setStatus(first, "confirmed");
    // Time for the old code's answer to be seen: it signs nobody in.
    QTest::qWait(int(2 * interval()));
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(secret(SecretStore::accessTokenEntry).has_value());

    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_NE(shownCode(), first);
    EXPECT_TRUE(controller->isQrPolling());
    setStatus(shownCode(), "confirmed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed == 1; }, 10000));
    EXPECT_FALSE(controller->isQrPolling());
    EXPECT_FALSE(controller->isQrCountingDown());
}

// Phone and tablet forms make no login codes: the device type is the device's own.
TEST_F(QrLoginTest, TheFormsDeviceTypeDecidesWhetherACodeIsMade)
{
    struct Case
    {
        const char *type;
        bool makesCode;
    };
    for (const Case c : {Case{"phone", false}, Case{"tablet", false}, Case{"tv", true},
                         Case{"windows_pc", true}}) {
        SCOPED_TRACE(c.type);
        qputenv(DeviceType::environmentVariable, c.type);
        DeviceType::resetForTesting();
        peer->clearJournal();
        controller = std::make_unique<LoginController>(*client);
        startQr();
        EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/qr_login/generate")).size(),
                  c.makesCode ? 1 : 0);
    }
    qunsetenv(DeviceType::environmentVariable);
    DeviceType::resetForTesting();
}

// A QR sign-in whose tokens cannot be stored is told, as the e-mail sign-in is.
TEST_F(QrLoginTest, AQrSignInWhoseTokensCannotBeStoredIsTold)
{
    startQr();
    secrets->setFailing(true);
    setStatus(shownCode(), "confirmed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed == 1; }, 10000));
    secrets->setFailing(false);
    EXPECT_TRUE(
        allToasts().contains(QStringLiteral("登录信息未能保存，下次启动需要重新登录 [AU12]")))
        << allToasts().join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace talv
