#pragma once

#include "records/enums.h"
#include "service_api/api_result.h"
#include "service_api/http_client.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace talv {

// The one client of the service API. It owns the base URL (the built-in default, or the primary
// and secondary URLs of the remote endpoint document) and fails over between them, carries the
// Bearer token, refuses requests that need a token when none is usable, and runs every request
// through the error report, the retry, the log and the token guard.
//
// Every status reaches the caller as a response (the client's status test accepts all); only a
// request with its own status test can end in a bad-response failure.
class ApiClient final : public QObject
{
    Q_OBJECT
public:
    // Finds a usable token (reads, checks and refreshes it) and answers once.
    using TokenSource = std::function<void(std::function<void(std::optional<QString> token)> done)>;
    // Writes one preference (key, value).
    using PreferenceWriter = std::function<void(const QString &key, const QString &value)>;

    // `transports` makes the connection pools of its HTTP client.
    ApiClient(QString defaultBaseUrl, HttpClient::TransportFactory transports,
              QObject *parent = nullptr);
    // The client of the process, made by create() and owned by start-up (tests build their own).
    static ApiClient &instance();
    // The client of the process as its owner makes it, on the owner's transports: its default
    // base URL comes from the deployment settings, and the account service supplies its tokens
    // and preference writes.
    [[nodiscard]] static std::unique_ptr<ApiClient> create(HttpClient::TransportFactory transports);

    static QByteArray userAgent() { return QByteArrayLiteral("TalveroApp/1.0.0"); }

    [[nodiscard]] const QString &defaultBaseUrl() const { return m_defaultBaseUrl; }
    [[nodiscard]] bool useRemoteEndpoints() const { return m_useRemoteEndpoints; }
    [[nodiscard]] const QString &primaryUrl() const { return m_primaryUrl; }
    [[nodiscard]] const QString &secondaryUrl() const { return m_secondaryUrl; }
    void setPrimaryUrl(const QString &url) { m_primaryUrl = url; }
    void setSecondaryUrl(const QString &url) { m_secondaryUrl = url; }
    [[nodiscard]] bool needsRelogin() const { return m_needsRelogin; }
    [[nodiscard]] bool tokenInvalid() const { return m_tokenInvalid; }
    // The e-mail login clears the flag before it sends.
    void clearTokenInvalid() { m_tokenInvalid = false; }
    [[nodiscard]] const QStringList &tokenWhitelist() const { return m_tokenWhitelist; }

    // Builds the HTTP client's options and interceptors anew for this base URL, then asks the
    // token source for a token. A base URL that is not empty and is not https with a host (or
    // http on a loopback host) is refused: nothing changes and false is returned. `done` runs
    // when the token step is over (not at all when refused).
    bool configure(const QString &baseUrl, std::function<void()> done = {});
    // Stores the flag and configures the primary URL (true) or the default (false).
    bool setRemoteEnabled(bool enabled, std::function<void()> done = {});
    // The screens' mode switch: smart goes to the primary URL (the default when there is none),
    // any other mode to the default.
    bool applyMode(Mode mode, std::function<void()> done = {});

    // Sets "Authorization: Bearer <token>" and clears `needsRelogin` and `tokenInvalid`.
    void setToken(const QString &token);
    // Sets the same header and nothing else.
    void setAuthHeader(const QString &token);
    // Sign-out: drops the Authorization header and marks the token as unusable, so the guard
    // refuses requests that need one.
    void clearToken();

    // The base URL in use, or the default when it is empty.
    [[nodiscard]] QString currentBaseUrl() const;

    // Requests relative to the base URL. A failure of the HTTP client is logged and handed on.
    void get(const QString &path, const ApiCallOptions &options, QObject *context,
             ApiCallback callback);
    void post(const QString &path, std::optional<JsonValue> data, const ApiCallOptions &options,
              QObject *context, ApiCallback callback);

    [[nodiscard]] HttpClient &httpClient() { return *m_http; }

    void setTokenSource(TokenSource source) { m_tokenSource = std::move(source); }
    void setPreferenceWriter(PreferenceWriter writer) { m_preferenceWriter = std::move(writer); }

    // The error report's hooks.
    void failover(const ApiFailure &failure, const QString &message);
    void onUnauthorized(const ApiFailure &failure, const QString &message);

signals:
    // The base URL of the HTTP client changed (after the options were rebuilt).
    void baseUrlChanged(const QString &baseUrl);
    // The on-unauthorised handling found no usable token: the screens return to sign-in.
    void reloginNeeded();

private:
    void requestToken(std::function<void(std::optional<QString>)> done);

    QString m_defaultBaseUrl;
    bool m_useRemoteEndpoints = false;
    QString m_primaryUrl;
    QString m_secondaryUrl;
    bool m_needsRelogin = false;
    bool m_tokenInvalid = false;
    QStringList m_tokenWhitelist;
    HttpClient *m_http;
    TokenSource m_tokenSource;
    PreferenceWriter m_preferenceWriter;
};

} // namespace talv
