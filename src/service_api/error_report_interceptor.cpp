/*
 * Reports failed requests. `onError` builds one text from the failure and the base URL it used,
 * passes it to the log, the toast and, for some failures, one of the two hooks, and then hands the
 * failure on. Everything runs synchronously inside `onError`, so a hook has been started before
 * the next interceptor or the caller hears of the failure.
 */
#include "service_api/error_report_interceptor.h"
#include "service_api/log_category.h"

#include "service_api/api_endpoints.h"
#include "service_api/error_codes.h"
#include "service_api/error_toasts.h"

#include <QDebug>

namespace talv {

ErrorReportInterceptor::ErrorReportInterceptor(std::function<BaseUrls()> baseUrls, Hook onFailover,
                                               Hook onUnauthorized, LogSink log)
    : m_baseUrls(std::move(baseUrls)), m_onFailover(std::move(onFailover)),
      m_onUnauthorized(std::move(onUnauthorized)), m_log(std::move(log))
{
}

// White space goes first so that it cannot hide a slash: " host/api// " becomes "host/api", and a
// text of slashes alone becomes empty.
QString ErrorReportInterceptor::trimTrailingSlashes(const QString &text)
{
    QString out = text.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// Both sides are trimmed before comparing, so "host/api/" matches "host/api". The default is
// tested first: a URL that is both the default and a remote one gives RX02.
std::optional<QString> ErrorReportInterceptor::endpointCode(const ApiRequest &request,
                                                            const BaseUrls &urls)
{
    const QString base = trimTrailingSlashes(request.baseUrl);
    if (base.isEmpty())
        return std::nullopt;
    if (base == trimTrailingSlashes(urls.defaultUrl))
        return error_code::RX02;
    for (const QString &remote : {urls.primaryUrl, urls.secondaryUrl}) {
        const QString trimmed = trimTrailingSlashes(remote);
        if (!trimmed.isEmpty() && trimmed == base)
            return error_code::RX01;
    }
    return std::nullopt;
}

void ErrorReportInterceptor::showErrorToast(const QString &text)
{
    ErrorToasts::instance().show(text);
}

void ErrorReportInterceptor::logError(const ApiFailure &failure, const QString &text) const
{
    const QString line = QStringLiteral("错误上报: ") + text + QStringLiteral(" [") +
                         apiErrorCode(failure) + QStringLiteral("], 详细信息: ") + failure.toText();
    if (m_log)
        m_log(line);
    else
        qCDebug(serviceApiLog).noquote() << line;
}

void ErrorReportInterceptor::onError(const ApiFailure &failure, ErrorNext next)
{
    const bool retryAttempt =
        failure.request && failure.request->extraFlag(request_extra::retryAttempt);
    // The URLs are asked for at each failure, so a base URL changed at run time is compared with
    // its current value. The suffix stays empty for a re-send or a failure without a request.
    std::optional<QString> suffix;
    if (!retryAttempt && failure.request && m_baseUrls)
        suffix = endpointCode(*failure.request, m_baseUrls());
    const QString message = apiErrorText(failure, suffix);
    logError(failure, retryAttempt ? message + QStringLiteral(" (重试中)") : message);

    const bool silent = failure.request && failure.request->extraFlag(request_extra::silentToast);
    if (!silent && !retryAttempt)
        showErrorToast(message);

    if (!retryAttempt) {
        // Other failure kinds leave the status empty, and an empty optional equals neither 429 nor
        // 401. A bad response with 500 therefore starts no hook.
        const std::optional<int> status =
            failure.kind == ApiFailureKind::badResponse ? failure.status() : std::nullopt;
        if (failure.kind == ApiFailureKind::connectionTimeout || status == 429) {
            if (m_onFailover)
                m_onFailover(failure, message);
        } else if (status == 401) {
            // A 401 on the refresh call itself must not start the handling again, or a rejected
            // refresh could lead to another one. The query is left out so that it cannot defeat
            // the comparison.
            const bool refresh = failure.request && failure.request->pathWithoutQuery() ==
                                                        ApiEndpoints::refreshToken().path;
            if (!refresh && m_onUnauthorized)
                m_onUnauthorized(failure, message);
        }
    }
    // Called once on every path that returns, with the failure unchanged; without it the chain
    // would stop here and the caller would get no result.
    next(failure);
}

} // namespace talv
