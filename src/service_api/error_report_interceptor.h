#pragma once

#include "service_api/api_interceptor.h"

#include <QString>

#include <functional>
#include <optional>

namespace talv {

// Turns every failure into one coded message: logs it, shows it as a toast (unless the request is
// silent or a re-send) and starts the fail-over (connection time-out, 429) or the on-unauthorised
// handling (401, except for the token refresh itself). The callbacks are started, not awaited.
class ErrorReportInterceptor final : public ApiInterceptor
{
public:
    struct BaseUrls
    {
        QString defaultUrl;
        QString primaryUrl;
        QString secondaryUrl;
    };
    using Hook = std::function<void(const ApiFailure &failure, const QString &message)>;
    using LogSink = std::function<void(const QString &line)>;

    ErrorReportInterceptor(std::function<BaseUrls()> baseUrls, Hook onFailover, Hook onUnauthorized,
                           LogSink log = {});

    void onError(const ApiFailure &failure, ErrorNext next) override;

    // "RX02" for the default base URL, "RX01" for a remote one, none otherwise.
    static std::optional<QString> endpointCode(const ApiRequest &request, const BaseUrls &urls);
    // Trims white space, then every "/" at the end.
    static QString trimTrailingSlashes(const QString &text);
    static void showErrorToast(const QString &text);
    void logError(const ApiFailure &failure, const QString &text) const;

private:
    std::function<BaseUrls()> m_baseUrls;
    Hook m_onFailover;
    Hook m_onUnauthorized;
    LogSink m_log;
};

} // namespace talv
