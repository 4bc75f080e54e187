#pragma once

#include "service_api/api_interceptor.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace talv {

class HttpClient;

// Re-sends a request that failed for a reason that may pass: time-outs, connection errors and
// the answers 408, 500, 502, 503, 504 and 429. The waits are baseDelay × 2^n; the count lives in
// the request's extra map, so a request is re-sent at most `retries` times in all. A request that
// is not idempotent (a POST) is re-sent only when it never reached the server.
class RetryInterceptor final : public ApiInterceptor,
                               public std::enable_shared_from_this<RetryInterceptor>
{
public:
    RetryInterceptor(HttpClient *client, int retries, std::chrono::milliseconds baseDelay,
                     std::function<bool()> blocked = {});

    static const QList<int> &defaultRetryStatuses();

    [[nodiscard]] bool shouldRetry(const ApiFailure &failure) const;
    void onError(const ApiFailure &failure, ErrorNext next) override;

    [[nodiscard]] int retries() const { return m_retries; }
    [[nodiscard]] std::chrono::milliseconds baseDelay() const { return m_baseDelay; }

private:
    void attempt(const ApiRequestPtr &request, const ApiFailure &latest, ErrorNext next);

    QPointer<HttpClient> m_client;
    int m_retries;
    std::chrono::milliseconds m_baseDelay;
    QList<int> m_retryStatuses;
    std::function<bool()> m_blocked; // true: nothing is re-sent (the account must sign in again)
};

} // namespace talv
