/*
 * Turns the facts of a finished exchange into one verdict. classifyHttpReply() tests them in a
 * fixed order and returns at the first failure that settles the outcome; one helper decides
 * whether the Qt error code means that no usable answer came, another names the failure's kind.
 * Codes Qt derives from an HTTP status, such as 404, are not transport errors, so those answers
 * still reach the JSON and status checks.
 */
#include "service_api/http_reply_verdict.h"

namespace talv {

namespace {

// No HTTP answer came: the destination, the connection or a proxy failed. The transport reports
// a connection the server closed without an answer as a body it could not send again.
bool isTransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ContentReSendError:
        return true;
    // These codes do not rule out an answer: with a status the exchange goes on to the body and
    // status checks, without one the caller still counts it as a failed transport.
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return false;
    }
    return false;
}

ApiFailureKind kindOfNetworkError(QNetworkReply::NetworkError error, bool sent)
{
    switch (error) {
    // Reached when the reply has neither an error nor an HTTP status.
    case QNetworkReply::NoError:
        return ApiFailureKind::other;
    case QNetworkReply::ContentReSendError: // the server closed the connection without an answer
        return ApiFailureKind::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return ApiFailureKind::badCertificate;
    case QNetworkReply::TimeoutError:
        // One Qt code covers two limits, so the progress of the request decides: still unsent, it
        // was the connection that took too long.
        return sent ? ApiFailureKind::receiveTimeout : ApiFailureKind::connectionTimeout;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::UnknownNetworkError:
        return ApiFailureKind::other;
    default:
        return ApiFailureKind::connectionError;
    }
}

} // namespace

bool isJsonContentType(const QByteArray &contentType)
{
    // Parameters and case are dropped first: "Application/JSON; charset=utf-8" becomes
    // "application/json". An empty header matches nothing.
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

HttpReplyVerdict classifyHttpReply(const HttpReplyFacts &facts,
                                   const std::function<bool(int)> &acceptsStatus)
{
    HttpReplyVerdict verdict;
    // Tested before the error code, so the limit that ran out names the failure even when the
    // reply carries a network error as well.
    if (facts.timedOut) {
        verdict.outcome = HttpReplyOutcome::timedOut;
        verdict.failureKind = *facts.timedOut;
        return verdict;
    }
    if (facts.redirectRefused) {
        verdict.outcome = HttpReplyOutcome::redirectRefused;
        return verdict;
    }
    // A transport error outweighs a status: a 200 whose connection broke midway ends here, and its
    // partial body is never parsed. Past this test the status is known to be set.
    if (isTransportError(facts.error) || !facts.status) {
        verdict.outcome = HttpReplyOutcome::transportFailed;
        verdict.failureKind = kindOfNetworkError(facts.error, facts.requestSent);
        return verdict;
    }
    if (isJsonContentType(facts.contentType)) {
        if (facts.body.trimmed().isEmpty()) {
            verdict.isJson = true;
        } else if (const auto json = JsonValue::parse(facts.body)) {
            verdict.isJson = true;
            verdict.json = *json;
        } else {
            // This precedes the status test, so a 500 labelled JSON with a broken body ends as
            // notJson, not as statusRefused.
            verdict.outcome = HttpReplyOutcome::notJson;
            return verdict;
        }
    }
    // Running last lets a refused answer keep its parsed body, such as the error details of a 422.
    // The function is called without a check, so it must not be empty.
    if (!acceptsStatus(*facts.status)) {
        verdict.outcome = HttpReplyOutcome::statusRefused;
        verdict.failureKind = ApiFailureKind::badResponse;
    }
    return verdict;
}

} // namespace talv
