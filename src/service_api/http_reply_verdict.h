#pragma once

#include "records/json_value.h"
#include "service_api/api_failure.h"

#include <QByteArray>
#include <QNetworkReply>

#include <functional>
#include <optional>

namespace talv {

// What is known of a finished HTTP exchange, with no socket behind it.
struct HttpReplyFacts
{
    // The time limit that ran out (connectionTimeout, sendTimeout or receiveTimeout), if one did.
    std::optional<ApiFailureKind> timedOut;
    // A redirect to an address that is neither https nor this machine was refused.
    bool redirectRefused = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The request went out whole (or an answer began to arrive).
    bool requestSent = false;
    // The HTTP status of the answer; none when no answer came.
    std::optional<int> status;
    // The answer's Content-Type header.
    QByteArray contentType;
    QByteArray body;
};

enum class HttpReplyOutcome {
    answer,          // an answer the request takes
    timedOut,        // a time limit ran out
    redirectRefused, // a redirect led to an address that is not allowed
    transportFailed, // no HTTP answer: the connection, TLS or a proxy failed
    notJson,         // the answer is labelled JSON but is no JSON text
    statusRefused,   // the request's status test refuses the answer's status
};

// How a finished exchange ends.
struct HttpReplyVerdict
{
    HttpReplyOutcome outcome = HttpReplyOutcome::answer;
    // The failure's kind (every outcome but `answer`).
    ApiFailureKind failureKind = ApiFailureKind::other;
    // The body is labelled JSON and was read as such (an empty body reads as null).
    bool isJson = false;
    JsonValue json;
};

// Sorts a finished exchange: a time-out before a refused redirect before a failed transport,
// then the body (labelled JSON, it must be JSON text), then the status test `acceptsStatus`.
[[nodiscard]] HttpReplyVerdict classifyHttpReply(const HttpReplyFacts &facts,
                                                 const std::function<bool(int)> &acceptsStatus);

// Whether `contentType` names JSON (application/json, text/json, anything +json).
[[nodiscard]] bool isJsonContentType(const QByteArray &contentType);

} // namespace talv
