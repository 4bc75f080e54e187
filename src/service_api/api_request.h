#pragma once

#include "records/json_value.h"
#include "service_api/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talv {

// Keys of a request's extra map that the interceptors read and write.
namespace request_extra {
inline const QString retryCount = QStringLiteral("retryCount");
inline const QString retryAttempt = QStringLiteral("suppressErrorHandlerForRetryAttempt");
inline const QString silentToast = QStringLiteral("silentGlobalErrorToast");
} // namespace request_extra

// Per-call options of `ApiClient::get` / `post` and `HttpClient::makeRequest`.
struct ApiCallOptions
{
    HttpHeaders headers; // extra request headers
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::function<bool(int status)> validateStatus; // replaces the client's status test
    std::optional<bool> followRedirects;            // replaces the client's redirect choice
    QVariantMap extra;                              // entries of the request's extra map
};

// One request as it travels through the interceptors. It is shared: a re-send is the same object,
// so entries of `extra` (the retry count) are seen by every pass.
struct ApiRequest
{
    QByteArray method = "GET";
    QString path;                  // as the caller gave it, query included
    QString baseUrl;               // the base URL the request goes to
    std::optional<JsonValue> data; // JSON body; none sends no body
    HttpHeaders headers;
    QVariantMap extra;
    std::chrono::milliseconds connectTimeout{0}; // 0: none
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::function<bool(int status)> validateStatus;
    bool followRedirects = true;

    // The base URL and the path joined by one slash (a path with its own scheme stands alone).
    [[nodiscard]] QString fullUrl() const;
    // The path without its query.
    [[nodiscard]] QString pathWithoutQuery() const;
    // GET, HEAD, PUT, DELETE, OPTIONS and TRACE may be sent twice without harm.
    [[nodiscard]] bool isIdempotent() const;
    [[nodiscard]] bool acceptsStatus(int status) const;
    [[nodiscard]] bool extraFlag(const QString &key) const { return extra.value(key).toBool(); }
};

using ApiRequestPtr = std::shared_ptr<ApiRequest>;

} // namespace talv
