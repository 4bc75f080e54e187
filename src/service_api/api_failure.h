#pragma once

#include "service_api/api_request.h"
#include "service_api/api_response.h"

#include <QString>

#include <optional>

namespace talv {

enum class ApiFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    other,
};

// A failure of the HTTP client: what went wrong, the answer when there was one, and the request.
struct ApiFailure
{
    ApiFailureKind kind = ApiFailureKind::other;
    std::optional<QString> message;
    std::optional<QString> error; // text form of the underlying error object
    std::optional<ApiResponse> response;
    ApiRequestPtr request;
    bool requestSent = false; // the request reached the server (in part or whole)
    QString origin;           // where the failure was noticed (for the log)

    static ApiFailure make(ApiFailureKind kind, const ApiRequestPtr &request,
                           std::optional<QString> message = std::nullopt);

    // "connection timeout", "bad response", ...
    [[nodiscard]] static QString kindName(ApiFailureKind kind);
    // "ApiFailure [kind]: message" and, when there is one, "\nError: error"; secrets masked.
    [[nodiscard]] QString toText() const;
    [[nodiscard]] std::optional<int> status() const
    {
        return response ? std::optional<int>(response->statusCode) : std::nullopt;
    }
};

} // namespace talv
