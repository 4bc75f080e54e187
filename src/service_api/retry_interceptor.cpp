#include "service_api/retry_interceptor.h"

#include "service_api/http_client.h"

#include <QTimer>

namespace talv {

RetryInterceptor::RetryInterceptor(HttpClient *client, int retries,
                                   std::chrono::milliseconds baseDelay,
                                   std::function<bool()> blocked)
    : m_client(client), m_retries(retries), m_baseDelay(baseDelay),
      m_retryStatuses(defaultRetryStatuses()), m_blocked(std::move(blocked))
{
}

const QList<int> &RetryInterceptor::defaultRetryStatuses()
{
    static const QList<int> statuses{408, 500, 502, 503, 504, 429};
    return statuses;
}

bool RetryInterceptor::shouldRetry(const ApiFailure &failure) const
{
    if (m_blocked && m_blocked())
        return false;
    // No second registration, login or heartbeat: a request that is not idempotent goes again
    // only when the server never saw it.
    if (failure.request && !failure.request->isIdempotent() && failure.requestSent)
        return false;
    switch (failure.kind) {
    case ApiFailureKind::connectionTimeout:
    case ApiFailureKind::sendTimeout:
    case ApiFailureKind::receiveTimeout:
    case ApiFailureKind::connectionError:
        return true;
    case ApiFailureKind::badResponse:
        return failure.status() && m_retryStatuses.contains(*failure.status());
    default:
        return false;
    }
}

void RetryInterceptor::onError(const ApiFailure &failure, ErrorNext next)
{
    if (!failure.request || !shouldRetry(failure) || !m_client) {
        next(failure);
        return;
    }
    // After a fail-over the client has a new base URL; the re-send goes there.
    failure.request->baseUrl = m_client->options().baseUrl;
    attempt(failure.request, failure, std::move(next));
}

void RetryInterceptor::attempt(const ApiRequestPtr &request, const ApiFailure &latest,
                               ErrorNext next)
{
    const int count = request->extra.value(request_extra::retryCount, 0).toInt();
    if (count >= m_retries || !m_client) {
        next(latest);
        return;
    }
    request->extra.insert(request_extra::retryCount, count + 1);
    const auto wait = m_baseDelay * (1LL << std::min(count, 30));
    auto self = shared_from_this();
    QTimer::singleShot(wait, Qt::PreciseTimer, m_client.data(), [self, request, next] {
        if (!self->m_client) {
            next(ApiFailure::make(ApiFailureKind::cancel, request,
                                  QStringLiteral("The HTTP client is gone.")));
            return;
        }
        request->extra.insert(request_extra::retryAttempt, true);
        self->m_client->fetch(request, nullptr, [self, request, next](const ApiResult &result) {
            request->extra.remove(request_extra::retryAttempt);
            if (result.ok()) {
                next(result);
                return;
            }
            const ApiFailure &failure = result.error();
            if (!self->shouldRetry(failure)) {
                next(failure);
                return;
            }
            self->attempt(request, failure, next);
        });
    });
}

} // namespace talv
