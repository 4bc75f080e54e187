#include "service_api/token_guard_interceptor.h"
#include "service_api/log_category.h"

#include "service_api/secret_mask.h"

#include <QDebug>

namespace talv {

namespace {

QString normalisedPath(QString path)
{
    const qsizetype cut = path.indexOf(QLatin1Char('?'));
    if (cut >= 0)
        path.truncate(cut);
    const qsizetype fragment = path.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        path.truncate(fragment);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

TokenGuardInterceptor::TokenGuardInterceptor(std::function<bool()> tokenInvalid,
                                             QStringList whitelist, LogSink log)
    : m_tokenInvalid(std::move(tokenInvalid)), m_whitelist(std::move(whitelist)),
      m_log(std::move(log))
{
}

bool TokenGuardInterceptor::isWhitelisted(const QString &path) const
{
    const QString wanted = normalisedPath(path);
    return std::any_of(m_whitelist.begin(), m_whitelist.end(),
                       [&](const QString &entry) { return normalisedPath(entry) == wanted; });
}

std::optional<ApiFailure> TokenGuardInterceptor::onRequest(const ApiRequestPtr &request)
{
    const QString line = QStringLiteral("当前请求的链接是：") + maskUrl(request->path);
    if (m_log)
        m_log(line);
    else
        qCDebug(serviceApiLog).noquote() << line;
    if (m_tokenInvalid && m_tokenInvalid() && !isWhitelisted(request->path)) {
        ApiFailure refusal = ApiFailure::make(ApiFailureKind::cancel, request);
        refusal.error = refusalText();
        refusal.origin = QStringLiteral("token guard");
        return refusal;
    }
    return std::nullopt;
}

} // namespace talv
