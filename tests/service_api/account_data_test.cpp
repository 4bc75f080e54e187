#include "service_api/account_state.h"
#include "service_api/device_info.h"
#include "service_api/heartbeat_api.h"
#include "service_api/plan_summary.h"
#include "service_api/plan_usage_api.h"
#include "service_api/subscription_api.h"
#include "service_api/support/account_fixture.h"
#include "service_api/user_controller.h"
#include "service_api/user_profile_api.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

namespace talv {
namespace {

using test::AccountTest;

JsonValue json(const char *text)
{
    return JsonValue::parse(QByteArray(text)).value_or(JsonValue());
}

template <class T> std::optional<Result<T>> await(const std::function<void(Done<T>)> &start)
{
    std::optional<Result<T>> result;
    start([&](const Result<T> &r) { result = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result;
}

class AccountDataTest : public AccountTest
{
protected:
    std::optional<Result<std::optional<UserInfo>>> fetchUser()
    {
        UserProfileApi api(*client);
        return await<std::optional<UserInfo>>([&](auto done) { api.fetchUserInfo(done); });
    }
    std::optional<Result<std::optional<VpnPackageInfo>>> fetchUsage()
    {
        PlanUsageApi api(*client);
        return await<std::optional<VpnPackageInfo>>([&](auto done) { api.fetchUsage(done); });
    }
    std::optional<Result<PlanSummary>> loadSummary()
    {
        QObject context;
        return await<PlanSummary>([&](auto done) { PlanSummary::load(*client, &context, done); });
    }
    void answer(const char *path, int status, const char *body)
    {
        peer->fault({{"path", QString(QStringLiteral("/api/v1") + QLatin1String(path))},
                     {"status", status},
                     {"body", body},
                     {"times", 1}});
    }
    QList<QJsonObject> heartbeats()
    {
        return peer->journalFor(QStringLiteral("/api/v1/user/heartbeat"));
    }
    static JsonValue bodyOf(const QJsonObject &entry)
    {
        return JsonValue::parse(entry.value(QStringLiteral("body")).toString().toUtf8())
            .value_or(JsonValue());
    }
};

TEST_F(AccountDataTest, TheServicesUserAndUsageDataAreReadStrictly)
{
    const char *user =
        R"({"id":7,"email":"a@b.cd","username":"a","class":4,"class_expire":"2025-12-31 23:59:59",
                          "unused_traffic":"12GB"%1})";
    const auto userWith = [&](const char *extra) {
        return QString::fromUtf8(user).arg(QLatin1String(extra)).toUtf8();
    };
    const QList<std::pair<QByteArray, std::optional<QString>>> users{
        {userWith(R"(,"total_traffic":1610612736)"), QStringLiteral("2")}, // 1.5 GB rounds to 2
        {userWith(""), QStringLiteral("0")},                               // absent: 0
        {userWith(R"(,"total_traffic":107374182400)"), QStringLiteral("100")},
        {userWith(R"(,"total_traffic":"5GB")"), std::nullopt},
        {R"({"id":"7","email":"a@b.cd","username":"a","class":1,"class_expire":"","unused_traffic":"1GB"})",
         std::nullopt},
        {R"({"id":7,"username":"a","class":1,"class_expire":"","unused_traffic":"1GB"})",
         std::nullopt},
        {R"({"id":7,"email":"a@b.cd","username":"a","class":null,"class_expire":"","unused_traffic":"1GB"})",
         std::nullopt},
        {R"({"id":7,"email":"a@b.cd","username":"a","class":1,"class_expire":""})", std::nullopt},
        {R"({"id":7,"email":"a@b.cd","username":"a","class":1,"class_expire":"","unused_traffic":12})",
         std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto &[text, totalGb] : users) {
        SCOPED_TRACE(text.toStdString());
        const JsonValue data = JsonValue::parse(text).value_or(JsonValue());
        if (!totalGb) {
            EXPECT_THROW(UserInfo::fromServiceJson(data), RecordError);
            continue;
        }
        const UserInfo info = UserInfo::fromServiceJson(data);
        EXPECT_EQ(info.totalTrafficGb, *totalGb);
        EXPECT_EQ(info.id, 7);
        EXPECT_EQ(info.planClass, 4);
        EXPECT_EQ(info.classExpire, QStringLiteral("2025-12-31 23:59:59"));
    }

    const VpnPackageInfo usage = VpnPackageInfo::fromServiceJson(json(
        R"({"class":2,"class_expire":"x","unused_traffic":"12.5GB","last_used_traffic":"0B","today_used_traffic":"1MB",
            "total_traffic":53687091200,"unused_traffic_percent":25.5,"node_speedlimit":0,"node_iplimit":3.0})"));
    EXPECT_EQ(usage, (VpnPackageInfo{2, QStringLiteral("12.5GB"), 53687091200.0, 25.5}));
    for (
        const char *broken : {
            R"({"class":2,"class_expire":"x","unused_traffic":"1GB","last_used_traffic":"0B","today_used_traffic":"0B",
                 "total_traffic":1,"unused_traffic_percent":1,"node_speedlimit":0})",
            R"({"class":2,"class_expire":"x","unused_traffic":"1GB","last_used_traffic":"0B","today_used_traffic":"0B",
                 "total_traffic":"1","unused_traffic_percent":1,"node_speedlimit":0,"node_iplimit":0})",
            R"({"class":2,"class_expire":1,"unused_traffic":"1GB","last_used_traffic":"0B","today_used_traffic":"0B",
                 "total_traffic":1,"unused_traffic_percent":1,"node_speedlimit":0,"node_iplimit":0})"})
        EXPECT_THROW(VpnPackageInfo::fromServiceJson(json(broken)), RecordError) << broken;
}

TEST_F(AccountDataTest, ThePlanSummaryReadsUnitsAndKeepsItsFiguresInRange)
{
    UserInfo user;
    user.planClass = 4;
    user.classExpire = QStringLiteral("2025-12-31 23:59:59");
    user.totalTrafficGb = QStringLiteral("50");
    const double gb = 1024.0 * 1024 * 1024;
    struct Case
    {
        QString unused;
        double totalBytes;
        double unusedPercent;
        QString used;
        double percent;
    };
    const QList<Case> cases{
        {QStringLiteral("12.5GB"), 50 * gb, 40, QStringLiteral("37.50"), 0.6},
        {QStringLiteral("512MB"), 50 * gb, 1, QStringLiteral("49.50"), 0.99},
        {QStringLiteral("1.5 TB"), 2048 * gb, 75, QStringLiteral("512.00"), 0.25},
        {QStringLiteral("0B"), 50 * gb, 0, QStringLiteral("50.00"), 1.0},
        {QStringLiteral("10"), 50 * gb, 20, QStringLiteral("40.00"), 0.8}, // a bare number is GB
        {QStringLiteral("1024KB"), 1 * gb, 99.5, QStringLiteral("1.00"),
         0.02}, // 0.005 is shown as 0.02
        {QStringLiteral("60GB"), 50 * gb, 100, QStringLiteral("0.00"),
         0.02},                                                             // more left than bought
        {QStringLiteral("5gb"), 10 * gb, -20, QStringLiteral("5.00"), 1.0}, // a share above 100 %
        {QStringLiteral("5GB"), 0, 100, QStringLiteral("0.00"), 0.02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unused.toStdString());
        const PlanSummary summary =
            PlanSummary::compute(user, VpnPackageInfo{4, c.unused, c.totalBytes, c.unusedPercent});
        EXPECT_EQ(summary.used, c.used);
        EXPECT_DOUBLE_EQ(summary.percent, c.percent);
        EXPECT_EQ(summary.packageName, QStringLiteral("星辰"));
        EXPECT_EQ(summary.expireDay, QStringLiteral("2025-12-31"));
        EXPECT_EQ(summary.total, QStringLiteral("50"));
    }
    for (const QString &unused :
         {QStringLiteral("12.5XB"), QStringLiteral("GB"), QStringLiteral("-1GB"), QString()})
        EXPECT_THROW((void)PlanSummary::compute(user, VpnPackageInfo{4, unused, gb, 50}),
                     std::invalid_argument)
            << unused.toStdString();

    EXPECT_EQ(PlanSummary::tierName(1), QStringLiteral("风铃"));
    EXPECT_EQ(PlanSummary::tierName(2), QStringLiteral("月影"));
    EXPECT_EQ(PlanSummary::tierName(3), QStringLiteral("未购买套餐"));
    EXPECT_EQ(PlanSummary::tierName(5), QStringLiteral("云帆"));
    EXPECT_EQ(PlanSummary::tierName(0), QStringLiteral("未购买套餐"));
    EXPECT_EQ(PlanSummary::expireDayOf(QStringLiteral("2025-12-31")), QString());
    EXPECT_EQ(PlanSummary::expireDayOf(QStringLiteral("2025-12-31 ")),
              QStringLiteral("2025-12-31"));
}

TEST_F(AccountDataTest, AProfileAnswerWithoutSuccessKeepsTheUserRecord)
{
    signIn();
    UserController controller;
    QSignalSpy messages(&AccountState::instance(), &AccountState::appMessage);
    controller.onInit();
    EXPECT_FALSE(controller.loggedIn());
    EXPECT_TRUE(controller.email().isEmpty());
    EXPECT_TRUE(controller.notificationsEnabled());
    EXPECT_EQ(controller.appVersion(), DeviceInfo::appVersion());
    EXPECT_FALSE(controller.appVersion().isEmpty());

    auto user = fetchUser();
    ASSERT_TRUE(user && user->ok() && user->value());
    const UserInfo stored = *user->value();
    EXPECT_EQ(stored.email, kEmail);
    EXPECT_EQ(stored.username, QStringLiteral("user"));
    EXPECT_EQ(stored.totalTrafficGb, QStringLiteral("100"));
    EXPECT_EQ(AccountState::instance().userInfo(), stored);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(controller.loggedIn());
    EXPECT_EQ(controller.email(), kEmail);
    EXPECT_EQ(controller.username(), QStringLiteral("user"));

    // Answers without success: the record stays, the user is told.
    const char *other =
        R"({"ret":0,"data":{"id":99,"email":"x@y.zz","username":"x","class":0,"class_expire":"",
                            "unused_traffic":"0GB"}})";
    answer("/user/profile", 200, other);
    user = fetchUser();
    ASSERT_TRUE(user && user->ok());
    EXPECT_FALSE(user->value().has_value());
    answer("/user/profile", 500, R"({"ret":1,"data":{}})");
    user = fetchUser();
    ASSERT_TRUE(user && user->ok());
    EXPECT_FALSE(user->value().has_value());
    EXPECT_EQ(notices, QStringList(2, QStringLiteral("用户信息： [AU11]")));
    // Success with data that is no user record: an error, and still the old record.
    answer("/user/profile", 200, R"({"ret":1,"data":{"id":5,"email":"x@y.zz"}})");
    user = fetchUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->ok());
    EXPECT_EQ(AccountState::instance().userInfo(), stored);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(controller.email(), kEmail);

    // A plan notice leaves the user fields alone.
    const auto usage = fetchUsage();
    ASSERT_TRUE(usage && usage->ok() && usage->value());
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(1).at(0).value<MessageType>(), MessageType::vpnPackageInfo);
    EXPECT_TRUE(controller.loggedIn());
    EXPECT_EQ(controller.username(), QStringLiteral("user"));
}

TEST_F(AccountDataTest, ThePlanSummaryComesFromTheServiceAndSurvivesMissingUsage)
{
    peer->account({{"email", kEmail},
                   {"passwd", kPassword},
                   {"class", 2},
                   {"class_expire", "2026-03-01 12:00:00"},
                   {"total_traffic", 53687091200.0},
                   {"usage", QJsonObject{{"class", 2},
                                         {"class_expire", "2026-03-01 12:00:00"},
                                         {"unused_traffic", "12.5GB"},
                                         {"last_used_traffic", "1GB"},
                                         {"today_used_traffic", "0B"},
                                         {"total_traffic", 53687091200.0},
                                         {"unused_traffic_percent", 25},
                                         {"node_speedlimit", 0},
                                         {"node_iplimit", 0}}}});
    signIn();
    auto summary = loadSummary();
    ASSERT_TRUE(summary && summary->ok());
    EXPECT_EQ(summary->value(), (PlanSummary{QStringLiteral("月影"), QStringLiteral("2026-03-01"),
                                             0.75, QStringLiteral("37.50"), QStringLiteral("50")}));
    ASSERT_TRUE(AccountState::instance().vpnPackageInfo().has_value());
    EXPECT_TRUE(AccountState::instance().planActive());

    // Usage answered without success: the summary without usage.
    notices.clear();
    answer("/user/usage", 500, R"({"ret":0})");
    summary = loadSummary();
    ASSERT_TRUE(summary && summary->ok());
    EXPECT_EQ(summary->value(), (PlanSummary{QStringLiteral("月影"), QStringLiteral("2026-03-01"),
                                             0.0, QStringLiteral("0"), QStringLiteral("1.0")}));
    EXPECT_EQ(notices, QStringList{QStringLiteral("套餐信息： [AU11]")});

    // No user data: the summary fails, and so does a request that gets no answer.
    answer("/user/profile", 200, R"({"ret":0})");
    EXPECT_FALSE(loadSummary()->ok());
    peer->fault({{"path", "/api/v1/user/usage"},
                 {"delay_ms", 2 * int(timings().apiTimeout.count())},
                 {"times", 3}});
    EXPECT_FALSE(loadSummary()->ok());
}

TEST_F(AccountDataTest, TheSubscriptionLinkAndItsHost)
{
    signIn();
    SubscriptionApi api(*client, QStringLiteral("https://sub.talvero.example/"));
    auto link = await<QString>([&](auto done) { api.fetchSubscriptionLink(done); });
    ASSERT_TRUE(link && link->ok());
    EXPECT_EQ(link->value(), QStringLiteral("https://sub.talvero.example/link/abc"));

    answer("/user/sub", 200,
           R"({"ret":0,"data":{"relay_subscription_link":"https://x.example/l"}})");
    link = await<QString>([&](auto done) { api.fetchSubscriptionLink(done); });
    ASSERT_TRUE(link && link->ok());
    EXPECT_TRUE(link->value().isEmpty());
    EXPECT_EQ(notices, QStringList{QStringLiteral("订阅失败： [SB01]")});

    const QString given = QStringLiteral("https://sub.talvero.example/link/abc?token=LINK-SECRET");
    EXPECT_EQ(api.rewriteSubscriptionHost(given), given); // the default base URL
    const QString remote = peer->origin() + QStringLiteral("/remote/api/v1");
    client->setPrimaryUrl(remote);
    bool done = false;
    ASSERT_TRUE(client->setRemoteEnabled(true, [&] { done = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(api.rewriteSubscriptionHost(given),
              remote + QStringLiteral("/link/abc?token=LINK-SECRET"));
    EXPECT_FALSE(log.text().contains(QStringLiteral("LINK-SECRET")));
}

TEST_F(AccountDataTest, TheHeartbeatCarriesItsKeysAtItsInterval)
{
    signIn();
    timings().heartbeatInterval = std::chrono::milliseconds(150);
    HeartbeatApi heartbeat(*client);
    QString node;
    heartbeat.start([&] { return node; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heartbeats().size() >= 1; }, 5000));

    // Before the user is known: "null", and "默认" for no node.
    const JsonValue first = bodyOf(heartbeats().at(0));
    const QString text = heartbeats().at(0).value(QStringLiteral("body")).toString();
    qsizetype at = -1;
    for (const char *key : {"user_id", "platform", "app_version", "current_ip", "device_model",
                            "device_brand", "selected_node"}) {
        const qsizetype next =
            text.indexOf(QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":"));
        EXPECT_GT(next, at) << key << " in " << text.toStdString(); // present, and in this order
        at = next;
    }
    EXPECT_EQ(first, JsonValue::object({{"user_id", "null"},
                                        {"platform", "Windows"},
                                        {"app_version", DeviceInfo::appVersion()},
                                        {"current_ip", "1.1.1.1"},
                                        {"device_model", QSysInfo::machineHostName()},
                                        {"device_brand", QSysInfo::prettyProductName()},
                                        {"selected_node", "默认"}}));

    // Each beat takes the user and the node of its moment.
    auto user = fetchUser();
    ASSERT_TRUE(user && user->ok() && user->value());
    node = QStringLiteral("香港 01");
    const qsizetype before = heartbeats().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heartbeats().size() >= before + 2; }, 5000));
    const JsonValue later = bodyOf(heartbeats().last());
    EXPECT_EQ(later.value(QStringLiteral("user_id")),
              JsonValue(QString::number(user->value()->id)));
    EXPECT_EQ(later.value(QStringLiteral("selected_node")), JsonValue(node));

    // One beat per interval, also after a second start, and none after the stop.
    heartbeat.start([&] { return node; });
    peer->clearJournal();
    // A fixed window over which the beats are counted.
    QTest::qWait(1000);
    const auto beats = heartbeats();
    ASSERT_GE(beats.size(), 4);
    EXPECT_LE(beats.size(), 9); // a second timer left running would double this
    const double span = beats.last().value(QStringLiteral("ms")).toDouble() -
                        beats.first().value(QStringLiteral("ms")).toDouble();
    EXPECT_GE(span / double(beats.size() - 1), 0.6 * 150); // a beat sent late shortens the next gap
    heartbeat.stop();
    // A beat already under way arrives before the journal is cleared.
    QTest::qWait(100);
    peer->clearJournal();
    // Several intervals pass: no beat (a check that nothing happens).
    QTest::qWait(400);
    EXPECT_TRUE(heartbeats().isEmpty());

    // A failed heartbeat is silent.
    peer->fault({{"path", "/api/v1/user/heartbeat"}, {"close", true}, {"times", 1}});
    auto failed = await<JsonValue>([&](auto done) { heartbeat.sendHeartbeat(node, done); });
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok());
    EXPECT_TRUE(allToasts().isEmpty()) << allToasts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(log.count(QStringLiteral("错误上报: ")), 1);
}

} // namespace
} // namespace talv
