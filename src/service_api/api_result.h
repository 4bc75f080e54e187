#pragma once

#include "service_api/api_failure.h"
#include "service_api/api_response.h"

#include <functional>
#include <variant>

namespace talv {

// The outcome of one request: an answer or a failure.
using ApiResult = std::variant<ApiResponse, ApiFailure>;

inline bool isResponse(const ApiResult &result)
{
    return std::holds_alternative<ApiResponse>(result);
}
inline const ApiResponse &responseOf(const ApiResult &result)
{
    return std::get<ApiResponse>(result);
}
inline const ApiFailure &failureOf(const ApiResult &result)
{
    return std::get<ApiFailure>(result);
}

using ApiCallback = std::function<void(const ApiResult &)>;

} // namespace talv
