#pragma once

#include "base/done.h"
#include "service_api/api_failure.h"
#include "service_api/api_response.h"

namespace talv {

// The outcome of one request: an answer, or a failure whole (the interceptors need its request,
// response and kind, not only a code and a message).
using ApiResult = Result<ApiResponse, ApiFailure>;

using ApiCallback = Done<ApiResponse, ApiFailure>;

} // namespace talv
