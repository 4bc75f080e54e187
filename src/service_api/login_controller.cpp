#include "service_api/login_controller.h"
#include "service_api/log_category.h"

#include "base/device_type.h"
#include "base/timings.h"
#include "records/enum_traits.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/device_info.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/qr_login_service.h"
#include "service_api/qr_poll.h"
#include "service_api/secret_mask.h"
#include "service_api/service_answer.h"

#include <QDebug>
#include <QTimer>

#include <memory>

namespace talv {

namespace {

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

void toast(const QString &text)
{
    OverlayRequests::instance().toast(text);
}

QString loginFailedText(bool rejected)
{
    return formatCodedMessage(rejected ? QStringLiteral("登录失败: 请检查您的用户名和密码")
                                       : QStringLiteral("登录失败: "),
                              error_code::AU01);
}

} // namespace

LoginController::LoginController(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(&client), m_auth(new AuthService(client, this)),
      m_qr(new QrLoginService(client, this)), m_deviceType([] { return DeviceType::current(); })
{
    connect(&AccountState::instance(), &AccountState::signedOut, this,
            &LoginController::stopQrLogin);
}

LoginController::~LoginController() = default;

void LoginController::confirmQrLogin(const std::optional<QString> &deviceCode)
{
    if (!deviceCode || deviceCode->isEmpty()) {
        print(QStringLiteral("扫到的登录二维码没有设备码，不发送授权"));
        toast(noDeviceCodeText());
        return;
    }
    print(QStringLiteral("发送授权登录"));
    m_qr->confirm(*deviceCode, [](const Result<JsonValue> &answer) {
        if (!answer.ok())
            print(QStringLiteral("授权登录失败：") + answer.error().message);
    });
}

QString LoginController::noDeviceCodeText()
{
    return QStringLiteral("二维码中没有设备码，无法授权登录");
}

void LoginController::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void LoginController::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

bool LoginController::isQrPolling() const
{
    return m_qrPoll && m_qrPoll->isActive();
}

bool LoginController::isQrCountingDown() const
{
    return m_qrCountdownTimer && m_qrCountdownTimer->isActive();
}

void LoginController::onInit()
{
    loadSavedCredentials();
    startQrLogin();
}

bool LoginController::validate()
{
    if (m_email.isEmpty()) {
        toast(QStringLiteral("请输入邮箱"));
        return false;
    }
    if (m_password.isEmpty()) {
        toast(QStringLiteral("请输入密码"));
        return false;
    }
    return true;
}

void LoginController::loadSavedCredentials(Callback done)
{
    setEmail(AccountStore::account().value_or(QString()));
    AccountStore::readPassword(this, [this, done](const std::optional<QString> &password) {
        // The store answers later: a password typed meanwhile stays.
        if (m_password.isEmpty())
            setPassword(password.value_or(QString()));
        emit changed();
        if (done)
            done();
    });
}

void LoginController::login(Callback onRejected, Callback done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    print(QStringLiteral("email: ") + m_email);
    if (!validate()) {
        finish();
        return;
    }
    OverlayRequests::instance().showLoading(QStringLiteral("正在登录..."), loginOverlayTime);
    const QString email = m_email;
    const QString password = m_password;
    m_auth->login(
        email, password,
        [this, email, password, onRejected,
         finish](const Result<std::optional<JsonValue>> &outcome) {
            OverlayRequests::instance().dismissLoading();
            if (!outcome.ok()) {
                // Failures of the HTTP client have been reported by the API client already.
                if (!isApiFailure(outcome.error()))
                    toast(outcome.error().text());
                finish();
                return;
            }
            const std::optional<JsonValue> &answer = outcome.value();
            print(QStringLiteral("登录接口返回result: ") +
                  (answer ? maskJson(*answer).toDisplayText() : QStringLiteral("null")));
            if (!answer || answer->value(QStringLiteral("ret")).isNull()) {
                toast(loginFailedText(false));
                finish();
                return;
            }
            if (!service_answer::retIsOne(*answer)) {
                toast(loginFailedText(true));
                runCallback(onRejected, "the rejection step");
                finish();
                return;
            }
            // Success needs a token to sign in with; an answer without one is no usable answer.
            const auto accessToken = service_answer::text(*answer, QStringLiteral("access_token"));
            if (!accessToken) {
                toast(loginFailedText(false));
                finish();
                return;
            }
            if (m_client)
                m_client->setToken(*accessToken);
            AccountStore::setLoginAction(true);
            AccountStore::setAccount(email);
            stopQrLogin();
            struct Pending
            {
                int left = 2;
                bool tokensStored = true;
            };
            auto pending = std::make_shared<Pending>();
            const auto stored = [this, pending, finish] {
                if (--pending->left > 0)
                    return;
                if (!pending->tokensStored)
                    AccountStore::reportUnsavedSignIn();
                emit homeRequested();
                finish();
            };
            AccountStore::saveTokens(*accessToken,
                                     service_answer::text(*answer, QStringLiteral("refresh_token")),
                                     this, [pending, stored](bool ok) {
                                         pending->tokensStored = ok;
                                         stored();
                                     });
            AccountStore::savePassword(password, this, [stored](bool) { stored(); });
        });
}

void LoginController::startQrLogin(Callback done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    TalvDeviceType type = TalvDeviceType::windows_pc;
    try {
        type = m_deviceType ? m_deviceType() : type;
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote() << "[Login] reading the device type failed:" << e.what();
    }
    print(QStringLiteral("qr获取设备类型：") + enumText(type));
    if (type != TalvDeviceType::tv && type != TalvDeviceType::windows_pc &&
        type != TalvDeviceType::macos_pc) {
        finish();
        return;
    }
    const std::optional<QString> action = AccountStore::loginAction();
    print(QStringLiteral("qr获取action：") + action.value_or(QStringLiteral("null")));
    if (action == QLatin1String("1")) {
        finish();
        return;
    }
    const int generation = ++m_qrGeneration;
    // The code shown so far is over now, not when the new one arrives: a confirmation of it
    // meanwhile would sign in with a code the user no longer sees.
    stopCountdown();
    stopPoll();
    if (m_qrFailed) {
        m_qrFailed = false;
        emit changed();
    }
    m_qr->generate([this, generation, finish](const Result<QrCode> &code) {
        if (generation != m_qrGeneration) { // a newer start, a login or a logout came since
            finish();
            return;
        }
        if (!code.ok()) {
            if (!isApiFailure(code.error()))
                qCWarning(serviceApiLog).noquote() << "[Login] no QR code:" << code.error().text();
            // Nothing to scan and nothing polled: the screens offer a new try.
            m_qrFailed = true;
            emit changed();
            finish();
            return;
        }
        m_qrMinutes = code->timeoutSeconds / 60;
        startQrCountdown(code->timeoutSeconds);
        JsonObjectBuilder content;
        content.add("deviceCode", code->deviceCode);
        content.add("deviceName", DeviceInfo::deviceName());
        m_qrContent = QString::fromUtf8(content.build().toJsonText());
        print(QStringLiteral("生成登录二维码的内容：") + maskText(m_qrContent));
        emit changed();
        stopPoll();
        m_qrPoll = m_qr->startPolling(
            code->deviceCode, [this] { onQrConfirmed(); }, this);
        finish();
    });
}

void LoginController::startQrCountdown(int totalSeconds)
{
    stopCountdown();
    auto *timer = new QTimer(this);
    timer->setInterval(timings().qrCountdownTick);
    auto count = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, count, totalSeconds] {
        if (++*count <= totalSeconds)
            return;
        if (timer != m_qrCountdownTimer)
            return;
        stopCountdown();
        stopPoll();
        runCallback(m_qrExpiredCallback, "the expired step");
    });
    m_qrCountdownTimer = timer;
    timer->start();
}

void LoginController::onQrConfirmed()
{
    // Signed in: a code request still on its way starts no countdown and no poll.
    ++m_qrGeneration;
    stopCountdown();
    stopPoll();
    runCallback(m_qrConfirmedCallback, "the confirmed step");
}

void LoginController::stopCountdown()
{
    if (!m_qrCountdownTimer)
        return;
    m_qrCountdownTimer->stop();
    m_qrCountdownTimer->deleteLater();
    m_qrCountdownTimer = nullptr;
}

void LoginController::stopPoll()
{
    if (!m_qrPoll)
        return;
    m_qrPoll->cancel();
    m_qrPoll->deleteLater();
    m_qrPoll = nullptr;
}

void LoginController::stopQrLogin()
{
    ++m_qrGeneration;
    stopCountdown();
    stopPoll();
}

void LoginController::runCallback(const Callback &callback, const char *what)
{
    if (!callback)
        return;
    try {
        callback();
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote() << "[Login]" << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(serviceApiLog).noquote() << "[Login]" << what << "failed";
    }
}

} // namespace talv
