/*
 * Plays the account service in memory, with accounts keyed by e-mail, tokens and device codes by
 * their text, and the latest verification code by address. answer is the client's entry and picks
 * a handler by method and path, while the add and set methods and snapshot let a test arrange and
 * inspect the same state. Login, refresh and a confirmed QR sign-in get their tokens from
 * issueToken, and accountOf turns an access token back into its account for the /user/ calls. A QR
 * sign-in runs in order: qrGenerate, then qrVerify or setQr to confirm, then qrStatus to collect
 * the tokens.
 */
#include "service_state.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace {

// The common envelope: 1 for success and 0 for refusal. It is separate from the HTTP status, so a
// wrong password is a 200 with ret 0.
QJsonObject ret(int value, const QString &message)
{
    return QJsonObject{{QStringLiteral("ret"), value}, {QStringLiteral("msg"), message}};
}

// Registration and the e-mail code answer JSON text labelled as a web page.
PeerAnswer pageAnswer(const QJsonObject &object)
{
    PeerAnswer answer = PeerAnswer::json(object);
    answer.contentType = "text/html; charset=UTF-8";
    return answer;
}

// Built digit by digit as text, so leading zeros survive and the length is exact, as in "004217"
// for 6.
QString randomCode(int digits)
{
    QString code;
    for (int i = 0; i < digits; ++i)
        code += QChar(QLatin1Char('0' + char(QRandomGenerator::global()->bounded(10))));
    return code;
}

} // namespace

// m_counter is left running, so a token or device code issued before the reset is not issued again
// after it.
void ServiceState::reset()
{
    m_accounts.clear();
    m_tokens.clear();
    m_verifyCodes.clear();
    m_qr.clear();
    m_qrExpireTime = 300;
    m_rotateRefresh = false;
}

// The running number makes each token unique whatever the random digits are. It is shared with the
// device codes: a first login on a new peer gives "acc-1-" and "ref-2-", each followed by eight
// digits, and the next device code starts with "dc-3-".
QString ServiceState::issueToken(const QString &email, bool refresh)
{
    const QString token = (refresh ? QStringLiteral("ref-") : QStringLiteral("acc-")) +
                          QString::number(++m_counter) + QLatin1Char('-') + randomCode(8);
    m_tokens.insert(token, Token{email, refresh, false});
    return token;
}

// Gives null when the header, the token or its account is missing, and also for a refresh or
// expired token. The pointer leads into m_accounts, so it must not be kept across a change to the
// accounts.
const QJsonObject *ServiceState::accountOf(const PeerRequest &request) const
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return nullptr;
    // Skips the seven characters of "Bearer ", whose case and single space have to match exactly.
    const auto token = m_tokens.constFind(QString::fromUtf8(header.mid(7)));
    if (token == m_tokens.cend() || token->refresh || token->expired)
        return nullptr;
    const auto account = m_accounts.constFind(token->email);
    return account == m_accounts.cend() ? nullptr : &*account;
}

// Adds an account or replaces the one with the same e-mail. Tokens name only the e-mail, so those
// already issued carry over to the replacement.
PeerAnswer ServiceState::addAccount(const QJsonObject &fields)
{
    const QString email = fields.value(QStringLiteral("email")).toString();
    if (email.isEmpty())
        return PeerAnswer::json(ret(0, QStringLiteral("email missing")), 400);
    QJsonObject account{
        {QStringLiteral("email"), email},
        {QStringLiteral("passwd"), QStringLiteral("secret")},
        {QStringLiteral("id"), int(m_accounts.size() + 1)},
        {QStringLiteral("username"), email.section(QLatin1Char('@'), 0, 0)},
        {QStringLiteral("class"), 1},
        {QStringLiteral("class_expire"), QStringLiteral("2030-01-01 00:00:00")},
        {QStringLiteral("unused_traffic"), QStringLiteral("100GB")},
        {QStringLiteral("total_traffic"), 107374182400.0},
        {QStringLiteral("sub_link"), QStringLiteral("https://sub.talvero.example/link/abc")},
        {QStringLiteral("version"),
         QJsonObject{{QStringLiteral("download_url"),
                      QStringLiteral("https://dl.talvero.example/TALVERO_v1-0-0.exe")},
                     {QStringLiteral("force_update"), false}}},
        {QStringLiteral("usage"),
         QJsonObject{{QStringLiteral("class"), 1},
                     {QStringLiteral("class_expire"), QStringLiteral("2030-01-01 00:00:00")},
                     {QStringLiteral("unused_traffic"), QStringLiteral("100GB")},
                     {QStringLiteral("last_used_traffic"), QStringLiteral("0B")},
                     {QStringLiteral("today_used_traffic"), QStringLiteral("0B")},
                     {QStringLiteral("total_traffic"), 107374182400.0},
                     {QStringLiteral("unused_traffic_percent"), 100},
                     {QStringLiteral("node_speedlimit"), 0},
                     {QStringLiteral("node_iplimit"), 0}}},
    };
    // The caller's fields go over the defaults one top-level key at a time. Setting "class" does
    // not touch the copy inside "usage", and giving "usage" replaces that whole object instead of
    // merging into it.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        account.insert(it.key(), it.value());
    m_accounts.insert(email, account);
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// Stores a token whose text the test chooses; a kind other than "refresh" makes an access token.
// Sending the text of an issued token with "expired" set makes the peer refuse it from then on,
// but the e-mail has to be sent again because the whole entry is replaced.
PeerAnswer ServiceState::addToken(const QJsonObject &fields)
{
    const QString token = fields.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        return PeerAnswer::json(ret(0, QStringLiteral("token missing")), 400);
    m_tokens.insert(
        token, Token{fields.value(QStringLiteral("email")).toString(),
                     fields.value(QStringLiteral("kind")).toString() == QLatin1String("refresh"),
                     fields.value(QStringLiteral("expired")).toBool()});
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

PeerAnswer ServiceState::setQr(const QJsonObject &fields)
{
    const QString code = fields.value(QStringLiteral("device_code")).toString();
    auto it = m_qr.find(code);
    if (it == m_qr.end())
        return PeerAnswer::json(ret(0, QStringLiteral("unknown device code")), 404);
    // Without a status in the body the current one is kept. The text is not checked, and qrStatus
    // repeats it as it stands; "confirmed" is the value that makes it hand out tokens.
    it->status = fields.value(QStringLiteral("status")).toString(it->status);
    if (fields.contains(QStringLiteral("email")))
        it->email = fields.value(QStringLiteral("email")).toString();
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// Changes what later qrGenerate calls report. Nothing here times a code out; a test ends one by
// setting its status.
PeerAnswer ServiceState::setQrExpireTime(int seconds)
{
    m_qrExpireTime = seconds;
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

PeerAnswer ServiceState::setBehaviour(const QJsonObject &fields)
{
    // An absent field leaves the setting as it is.
    if (fields.contains(QStringLiteral("rotate_refresh")))
        m_rotateRefresh = fields.value(QStringLiteral("rotate_refresh")).toBool();
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// Includes the verification codes, which is how a test learns a code that sendVerify has made,
// since no mail is sent.
QJsonObject ServiceState::snapshot() const
{
    QJsonObject codes;
    for (auto it = m_verifyCodes.cbegin(); it != m_verifyCodes.cend(); ++it)
        codes.insert(it.key(), it.value());
    QJsonObject qr;
    for (auto it = m_qr.cbegin(); it != m_qr.cend(); ++it)
        qr.insert(it.key(), QJsonObject{{QStringLiteral("status"), it->status},
                                        {QStringLiteral("email"), it->email}});
    QJsonArray tokens;
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
        tokens.append(QJsonObject{{QStringLiteral("token"), it.key()},
                                  {QStringLiteral("email"), it->email},
                                  {QStringLiteral("kind"), it->refresh ? QStringLiteral("refresh")
                                                                       : QStringLiteral("access")},
                                  {QStringLiteral("expired"), it->expired}});
    QJsonArray accounts;
    for (const QJsonObject &account : m_accounts)
        accounts.append(account);
    return QJsonObject{{QStringLiteral("verify_codes"), codes},
                       {QStringLiteral("qr"), qr},
                       {QStringLiteral("tokens"), tokens},
                       {QStringLiteral("accounts"), accounts}};
}

// The path arrives without its /api/v1 part. Everything under /user/ goes to user, which checks
// the token before the path, so an unknown path there gives 401 without a token and 404 with one.
PeerAnswer ServiceState::answer(const PeerRequest &request, const QString &apiPath)
{
    const bool post = request.method == "POST";
    if (post && apiPath == QLatin1String("/auth/login"))
        return login(request);
    if (post && apiPath == QLatin1String("/auth/send_verify"))
        return sendVerify(request);
    if (post && apiPath == QLatin1String("/auth/register"))
        return registerAccount(request);
    if (post && apiPath == QLatin1String("/auth/refresh"))
        return refresh(request);
    if (post && apiPath == QLatin1String("/qr_login/generate"))
        return qrGenerate();
    if (!post && apiPath == QLatin1String("/qr_login/status"))
        return qrStatus(request);
    if (post && apiPath == QLatin1String("/qr_login/verify"))
        return qrVerify(request);
    if (apiPath.startsWith(QLatin1String("/user/")))
        return user(request, apiPath);
    return PeerAnswer::json(ret(0, QStringLiteral("not found")), 404);
}

PeerAnswer ServiceState::login(const PeerRequest &request)
{
    const QJsonObject body = request.jsonBody();
    const QString email = body.value(QStringLiteral("email")).toString();
    const auto account = m_accounts.constFind(email);
    // The passwords are compared as JSON values, so the number 123 does not match the text "123".
    if (account == m_accounts.cend() ||
        account->value(QStringLiteral("passwd")) != body.value(QStringLiteral("passwd")))
        return PeerAnswer::json(ret(0, QStringLiteral("邮箱或者密码错误")));
    QJsonObject answer = ret(1, QStringLiteral("登录成功"));
    // Each login adds a fresh pair and leaves earlier tokens usable.
    answer.insert(QStringLiteral("access_token"), issueToken(email, false));
    answer.insert(QStringLiteral("refresh_token"), issueToken(email, true));
    return PeerAnswer::json(answer);
}

PeerAnswer ServiceState::sendVerify(const PeerRequest &request)
{
    const QString email = request.jsonBody().value(QStringLiteral("email")).toString();
    if (email.isEmpty())
        return pageAnswer(ret(0, QStringLiteral("邮箱不能为空")));
    // A second request for the same address overwrites the code, so only the latest one works.
    m_verifyCodes.insert(email, randomCode(6));
    return pageAnswer(ret(1, QStringLiteral("验证码发送成功")));
}

PeerAnswer ServiceState::registerAccount(const PeerRequest &request)
{
    const QJsonObject body = request.jsonBody();
    const QString email = body.value(QStringLiteral("email")).toString();
    // An empty address gets the same refusal as one already registered.
    if (email.isEmpty() || m_accounts.contains(email))
        return pageAnswer(ret(0, QStringLiteral("邮箱已被注册")));
    if (body.value(QStringLiteral("passwd")) != body.value(QStringLiteral("repasswd")))
        return pageAnswer(ret(0, QStringLiteral("两次密码输入不符")));
    // The contains check matters: for an unknown address value gives an empty string, which would
    // equal a missing "emailcode".
    if (!m_verifyCodes.contains(email) ||
        m_verifyCodes.value(email) != body.value(QStringLiteral("emailcode")).toString())
        return pageAnswer(ret(0, QStringLiteral("邮箱验证码不正确")));
    // Passes on just these two fields, so other fields in a client's request cannot override the
    // account defaults.
    addAccount(QJsonObject{{QStringLiteral("email"), email},
                           {QStringLiteral("passwd"), body.value(QStringLiteral("passwd"))}});
    // A code works for one registration; a failed attempt above leaves it in place for another
    // try.
    m_verifyCodes.remove(email);
    return pageAnswer(ret(1, QStringLiteral("注册成功")));
}

PeerAnswer ServiceState::refresh(const PeerRequest &request)
{
    const QString token = request.jsonBody().value(QStringLiteral("refresh_token")).toString();
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.cend() || !it->refresh || it->expired)
        return PeerAnswer::json(ret(0, QStringLiteral("refresh token invalid")), 401);
    // Copied because issueToken inserts into m_tokens, after which the iterator may no longer be
    // valid.
    const QString email = it->email;
    QJsonObject answer = ret(1, QStringLiteral("ok"));
    answer.insert(QStringLiteral("access_token"), issueToken(email, false));
    // With rotation on, the old token is marked expired and the client has to keep the new one, as
    // reusing the old gives 401. With it off, the answer has no refresh token and the old one goes
    // on working.
    if (m_rotateRefresh) {
        m_tokens[token].expired = true;
        answer.insert(QStringLiteral("refresh_token"), issueToken(email, true));
    }
    return PeerAnswer::json(answer);
}

PeerAnswer ServiceState::user(const PeerRequest &request, const QString &apiPath)
{
    const QJsonObject *account = accountOf(request);
    if (!account)
        return PeerAnswer::json(ret(0, QStringLiteral("token invalid")), 401);
    const auto field = [&](const char *key) { return account->value(QLatin1String(key)); };
    QJsonObject answer = ret(1, QStringLiteral("ok"));
    if (request.method == "GET" && apiPath == QLatin1String("/user/profile")) {
        QJsonObject data{{QStringLiteral("id"), field("id")},
                         {QStringLiteral("email"), field("email")},
                         {QStringLiteral("username"), field("username")},
                         {QStringLiteral("class"), field("class")},
                         {QStringLiteral("class_expire"), field("class_expire")},
                         {QStringLiteral("unused_traffic"), field("unused_traffic")}};
        // An account scripted with a null total_traffic yields a profile without that key, so a
        // test can try a client on both forms.
        if (account->contains(QStringLiteral("total_traffic")) && !field("total_traffic").isNull())
            data.insert(QStringLiteral("total_traffic"), field("total_traffic"));
        answer.insert(QStringLiteral("data"), data);
    } else if (request.method == "GET" && apiPath == QLatin1String("/user/usage")) {
        answer.insert(QStringLiteral("data"), field("usage"));
    } else if (request.method == "GET" && apiPath == QLatin1String("/user/sub")) {
        answer.insert(QStringLiteral("data"),
                      QJsonObject{{QStringLiteral("relay_subscription_link"), field("sub_link")}});
    } else if (request.method == "GET" && apiPath == QLatin1String("/user/version/windows")) {
        answer.insert(QStringLiteral("data"), field("version"));
    } else if (request.method == "POST" && apiPath == QLatin1String("/user/heartbeat")) {
        // the sign of life carries nothing back
    } else {
        return PeerAnswer::json(ret(0, QStringLiteral("not found")), 404);
    }
    return PeerAnswer::json(answer);
}

PeerAnswer ServiceState::qrGenerate()
{
    const QString code =
        QStringLiteral("dc-") + QString::number(++m_counter) + QLatin1Char('-') + randomCode(10);
    // The code starts with the default status of a Qr; qrStatus, setQr and qrVerify find it by
    // this text.
    m_qr.insert(code, Qr{});
    return PeerAnswer::json(QJsonObject{{QStringLiteral("device_code"), code},
                                        {QStringLiteral("expire_time"), m_qrExpireTime}});
}

// An unknown code is a normal 200 answer with the status "invalid", not an HTTP error.
PeerAnswer ServiceState::qrStatus(const PeerRequest &request)
{
    auto it = m_qr.find(request.queryValue(QStringLiteral("device_code")));
    if (it == m_qr.end())
        return PeerAnswer::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("invalid")}});
    QJsonObject answer{{QStringLiteral("status"), it->status}};
    if (it->status == QLatin1String("confirmed")) {
        // The pair is made on the first poll after confirmation and then kept, so repeated polls
        // return the same tokens instead of issuing new ones.
        if (it->accessToken.isEmpty()) {
            it->accessToken = issueToken(it->email, false);
            it->refreshToken = issueToken(it->email, true);
        }
        answer.insert(QStringLiteral("access_token"), it->accessToken);
        answer.insert(QStringLiteral("refresh_token"), it->refreshToken);
    }
    return PeerAnswer::json(answer);
}

// Lets a client that is already signed in approve a device code. Its access token comes in the
// body as "jwt_token", not in the Authorization header, and a refresh or expired token is refused.
PeerAnswer ServiceState::qrVerify(const PeerRequest &request)
{
    const QJsonObject body = request.jsonBody();
    auto qr = m_qr.find(body.value(QStringLiteral("device_code")).toString());
    const auto token = m_tokens.constFind(body.value(QStringLiteral("jwt_token")).toString());
    if (qr == m_qr.end() || token == m_tokens.cend() || token->refresh || token->expired)
        return PeerAnswer::json(ret(0, QStringLiteral("确认失败")));
    qr->status = QStringLiteral("confirmed");
    // qrStatus later issues the new tokens for this address, so the waiting device joins the
    // approver's account.
    qr->email = token->email;
    return PeerAnswer::json(ret(1, QStringLiteral("确认成功")));
}
