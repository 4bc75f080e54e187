// How a finished HTTP exchange is sorted, from its facts alone.
#include "service_api/http_reply_verdict.h"

#include <gtest/gtest.h>

namespace talv {
namespace {

// Half-open range: 200 and 299 pass, 300 and 302 do not. classifyHttpReply takes this as its test
// of the status, so which statuses count as accepted is the caller's choice, not the classifier's.
bool twoHundreds(int status)
{
    return status >= 200 && status < 300;
}

// Each row is classified with twoHundreds, then both the outcome and the failure kind are
// compared. Rows that carry several signs at once fix which of them is looked at first, so
// reordering the checks in the classifier shows up here.
TEST(HttpReplyVerdictTest, FactsAreSortedIntoTheirOutcome)
{
    using Error = QNetworkReply::NetworkError;
    struct Case
    {
        const char *name;
        HttpReplyFacts facts;
        HttpReplyOutcome outcome;
        ApiFailureKind kind;
    };
    // The defaults describe a request that went out and met no network error, so a row names only
    // what differs. A status of nullopt means that no status line was seen.
    const auto facts = [](std::optional<int> status, Error error = QNetworkReply::NoError,
                          bool sent = true) {
        HttpReplyFacts f;
        f.status = status;
        f.error = error;
        f.requestSent = sent;
        return f;
    };
    // Status 200 without an error would count as an answer; the time-out alone turns it. Its kind
    // must come out unchanged: sendTimeout in, sendTimeout out.
    auto timedOut = facts(200);
    timedOut.timedOut = ApiFailureKind::sendTimeout;
    // Three signs at once: a cancelled request, a time-out and a refused redirect. The time-out
    // has to be tested first, or its kind would be lost to the redirect, which reports other.
    auto timedOutWithRedirect = facts(std::nullopt, QNetworkReply::OperationCanceledError);
    timedOutWithRedirect.timedOut = ApiFailureKind::connectionTimeout;
    timedOutWithRedirect.redirectRefused = true;
    // Both the cancellation error and a 302 outside the accepted range are present, so the
    // redirect flag must be tested before either of them.
    auto redirect = facts(302, QNetworkReply::OperationCanceledError);
    redirect.redirectRefused = true;
    auto notJson = facts(200);
    notJson.contentType = "application/json";
    notJson.body = "<html>";
    // A cut-off JSON text under a status that twoHundreds refuses. The expected notJson shows that
    // parsing comes before the status test.
    auto notJsonRefusedStatus = facts(500);
    notJsonRefusedStatus.contentType = "application/json";
    notJsonRefusedStatus.body = "{";

    // A status alone does not settle a row: 404 with ContentNotFoundError is a refused status, but
    // 200 with ContentReSendError is a transport failure. For TimeoutError, requestSent picks the
    // kind: false gives connectionTimeout, true gives receiveTimeout.
    const std::vector<Case> cases{
        {"plain answer", facts(200), HttpReplyOutcome::answer, ApiFailureKind::other},
        {"status refused", facts(404, QNetworkReply::ContentNotFoundError),
         HttpReplyOutcome::statusRefused, ApiFailureKind::badResponse},
        {"server error with status", facts(503, QNetworkReply::ServiceUnavailableError),
         HttpReplyOutcome::statusRefused, ApiFailureKind::badResponse},
        {"time-out wins over everything", timedOut, HttpReplyOutcome::timedOut,
         ApiFailureKind::sendTimeout},
        {"time-out before redirect", timedOutWithRedirect, HttpReplyOutcome::timedOut,
         ApiFailureKind::connectionTimeout},
        {"redirect refused", redirect, HttpReplyOutcome::redirectRefused, ApiFailureKind::other},
        {"refused connection", facts(std::nullopt, QNetworkReply::ConnectionRefusedError, false),
         HttpReplyOutcome::transportFailed, ApiFailureKind::connectionError},
        {"closed without answer", facts(std::nullopt, QNetworkReply::ContentReSendError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::connectionError},
        {"closed without answer, a status seen", facts(200, QNetworkReply::ContentReSendError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::connectionError},
        {"TLS", facts(std::nullopt, QNetworkReply::SslHandshakeFailedError, false),
         HttpReplyOutcome::transportFailed, ApiFailureKind::badCertificate},
        {"transport time-out before sending",
         facts(std::nullopt, QNetworkReply::TimeoutError, false), HttpReplyOutcome::transportFailed,
         ApiFailureKind::connectionTimeout},
        {"transport time-out after sending", facts(std::nullopt, QNetworkReply::TimeoutError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::receiveTimeout},
        {"proxy", facts(std::nullopt, QNetworkReply::ProxyNotFoundError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::connectionError},
        {"unknown network error", facts(std::nullopt, QNetworkReply::UnknownNetworkError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::other},
        {"protocol error without status", facts(std::nullopt, QNetworkReply::ProtocolUnknownError),
         HttpReplyOutcome::transportFailed, ApiFailureKind::other},
        {"no status, no error", facts(std::nullopt), HttpReplyOutcome::transportFailed,
         ApiFailureKind::other},
        {"labelled JSON, no JSON text", notJson, HttpReplyOutcome::notJson, ApiFailureKind::other},
        {"the body is read before the status test", notJsonRefusedStatus, HttpReplyOutcome::notJson,
         ApiFailureKind::other},
    };
    // The checks do not stop the loop, so one run reports every wrong row, each by its name.
    for (const Case &c : cases) {
        const HttpReplyVerdict verdict = classifyHttpReply(c.facts, twoHundreds);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.name;
        EXPECT_EQ(verdict.failureKind, c.kind) << c.name;
    }
}

// The content type decides whether a body is parsed at all. A body without a JSON label is still
// an answer, just with isJson false and a null value, even when its text happens to be valid JSON.
TEST(HttpReplyVerdictTest, OnlyBodiesLabelledJsonAreRead)
{
    struct Case
    {
        const char *contentType;
        QByteArray body;
        bool isJson;
        JsonValue json;
    };
    // Letter case and parameters after the semicolon do not matter, and a +json suffix counts, but
    // application/jsonp must not match by its beginning. A blank body under a JSON label reads as
    // null instead of failing as notJson.
    const std::vector<Case> cases{
        {"application/json", R"({"a":1})", true, *JsonValue::parse(R"({"a":1})")},
        {"Application/JSON; charset=utf-8", "[1,2]", true, *JsonValue::parse("[1,2]")},
        {"text/json", "true", true, JsonValue(true)},
        {"application/problem+json", R"({"x":null})", true, *JsonValue::parse(R"({"x":null})")},
        {"application/json", "  \n", true, JsonValue()}, // empty: null
        {"text/plain", R"({"a":1})", false, JsonValue()},
        {"", R"({"a":1})", false, JsonValue()},
        {"application/jsonp", "[]", false, JsonValue()},
    };
    for (const Case &c : cases) {
        HttpReplyFacts facts;
        facts.status = 201;
        facts.requestSent = true;
        facts.contentType = c.contentType;
        facts.body = c.body;
        const HttpReplyVerdict verdict = classifyHttpReply(facts, twoHundreds);
        EXPECT_EQ(verdict.outcome, HttpReplyOutcome::answer) << c.contentType;
        // A blank JSON body and an unread body both give a null value, so isJson is what tells
        // them apart.
        EXPECT_EQ(verdict.isJson, c.isJson) << c.contentType;
        EXPECT_EQ(verdict.json, c.json) << c.contentType;
    }
    // A refused status keeps what the body was read as.
    HttpReplyFacts refused;
    // 422 lies outside twoHundreds, but the body parses, so the status test is reached and the
    // parsed value stays available to the caller, here the code 7.
    refused.status = 422;
    refused.contentType = "application/json";
    refused.body = R"({"code":7})";
    const HttpReplyVerdict verdict = classifyHttpReply(refused, twoHundreds);
    EXPECT_EQ(verdict.outcome, HttpReplyOutcome::statusRefused);
    EXPECT_TRUE(verdict.isJson);
    EXPECT_EQ(verdict.json, *JsonValue::parse(R"({"code":7})"));
    // The same facts with a predicate that takes every status: 422 becomes an answer, so the
    // refusal above came from the predicate alone.
    EXPECT_EQ(classifyHttpReply(refused, [](int) { return true; }).outcome,
              HttpReplyOutcome::answer);
}

} // namespace
} // namespace talv
