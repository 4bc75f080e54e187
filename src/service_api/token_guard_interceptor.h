#pragma once

#include "service_api/api_interceptor.h"

#include <QStringList>

#include <functional>

namespace talv {

// Refuses, while no usable token exists, every request whose path is not on the whitelist. The
// refusal is a cancel whose error text mentions the token, so the user is told to sign in again.
// A whitelist entry matches the request's path without its query, exactly (slashes at the ends
// aside).
class TokenGuardInterceptor final : public ApiInterceptor
{
public:
    using LogSink = std::function<void(const QString &line)>;

    TokenGuardInterceptor(std::function<bool()> tokenInvalid, QStringList whitelist,
                          LogSink log = {});

    std::optional<ApiFailure> onRequest(const ApiRequestPtr &request) override;

    [[nodiscard]] bool isWhitelisted(const QString &path) const;

    static QString refusalText() { return QStringLiteral("Token已失效，拒绝请求"); }

private:
    std::function<bool()> m_tokenInvalid;
    QStringList m_whitelist;
    LogSink m_log;
};

} // namespace talv
