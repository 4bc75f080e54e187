#pragma once

#include "service_api/api_result.h"

#include <functional>
#include <optional>

namespace talv {

// A hook set in the request pipeline of an HttpClient. The client runs the request hooks of its
// interceptors in order, then sends, then runs the response hooks or the error hooks in order.
class ApiInterceptor
{
public:
    virtual ~ApiInterceptor() = default;

    // None passes the request on; a failure refuses it: it is not sent and the failure goes
    // through every error hook.
    virtual std::optional<ApiFailure> onRequest(const ApiRequestPtr &request)
    {
        (void)request;
        return std::nullopt;
    }

    virtual void onResponse(const ApiResponse &response) { (void)response; }

    // Calls `next` exactly once, now or later: with a failure to pass it on to the next error
    // hook, with a response to end the request successfully.
    using ErrorNext = std::function<void(ApiResult)>;
    virtual void onError(const ApiFailure &failure, ErrorNext next) { next(failure); }
};

} // namespace talv
