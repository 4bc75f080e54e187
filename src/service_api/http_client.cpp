/*
 * Sends HTTP requests over Qt's network stack and gives the outcome to a callback once a chain of
 * interceptors has seen it. `get` and `post` build a request, `fetch` wraps it in a `Call` and
 * runs the request hooks from the event loop, and `startTransport` sends it and watches its time
 * limits. An accepted answer goes through `runResponseHooks`, a failure through `runErrorHooks`,
 * and both end in `deliver`. The `Call` is shared by the lambdas along this path and keeps what
 * the request needs alive.
 */
#include "service_api/http_client.h"
#include "service_api/log_category.h"

#include "service_api/http_reply_verdict.h"
#include "service_api/secret_mask.h"
#include "service_api/url_policy.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstring>
#include <exception>

namespace talv {

using std::chrono::milliseconds;

// State of one request. The interceptors and the transport are those the client had when `fetch`
// was called, so later changes to the client do not affect a request under way.
struct HttpClient::Call
{
    ApiRequestPtr request;
    QList<std::shared_ptr<ApiInterceptor>> interceptors;
    // Owning the transport matters: destroying a QNetworkAccessManager destroys its replies, so
    // after `resetTransport` the old one must outlive its last request.
    std::shared_ptr<QNetworkAccessManager> transport;
    QPointer<HttpClient> client;
    QPointer<QObject> context;
    // Tells "no context was given" from "the context was destroyed"; the QPointer is null in both
    // cases.
    bool hasContext = false;
    ApiCallback callback;
    bool delivered = false;
};

namespace {

// Shared by the client and the requests sent through it; deleted from the event loop, as the last
// owner may be a slot of one of its replies.
std::shared_ptr<QNetworkAccessManager> sharedTransport(const HttpClient::TransportFactory &make)
{
    std::unique_ptr<QNetworkAccessManager> manager = make();
    Q_ASSERT(manager);
    return std::shared_ptr<QNetworkAccessManager>(
        manager.release(), [](QNetworkAccessManager *m) { m->deleteLater(); });
}

// Gives, for example, "QNetworkReply::HostNotFoundError". `valueToKey` returns null for a value
// outside the enum, hence the fallback.
QString networkErrorName(QNetworkReply::NetworkError error)
{
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char *key = meta.valueToKey(error);
    return QStringLiteral("QNetworkReply::") + QString::fromLatin1(key ? key : "UnknownError");
}

// Texts of the transport quote the URL; the query may hold a secret.
QString maskedErrorString(const QNetworkReply *reply, const ApiRequest &request)
{
    QString text = reply->errorString();
    // The reply's URL can differ from the request's, after a redirect or by its encoding, so both
    // spellings are masked.
    const QString full = reply->url().toString();
    text.replace(full, maskUrl(full));
    text.replace(request.fullUrl(), maskUrl(request.fullUrl()));
    return text;
}

// A request body that can be read once and never rewound.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    // Being sequential and refusing `reset` is what tells Qt that bytes once read cannot be
    // supplied again.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // The base class may already have pulled bytes into its own buffer, so those are added to
        // the unread rest.
        return m_bytes.size() - m_at + QIODevice::bytesAvailable();
    }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_at);
        // -1 marks the end of the body, 0 a read of no bytes while some remain. With 10 bytes, a
        // read of 4 moves `m_at` to 4, the next read gives at most 6, and the one after that
        // returns -1.
        if (count <= 0)
            return m_at >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// Keeps exceptions of hooks and callbacks from passing through Qt's event loop, which does not
// support that; they are logged and the caller carries on.
void runGuarded(const char *where, const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote() << "[HttpClient]" << where << "failed:" << e.what();
    } catch (...) {
        qCWarning(serviceApiLog).noquote() << "[HttpClient]" << where << "failed";
    }
}

} // namespace

// Members are initialised in declaration order, so `m_transports` has to be declared before
// `m_transport`, which is made from it.
HttpClient::HttpClient(TransportFactory transports, QObject *parent)
    : QObject(parent), m_transports(std::move(transports)),
      m_transport(sharedTransport(m_transports))
{
}

HttpClient::~HttpClient() = default;

HttpClient::TransportFactory HttpClient::plainTransports()
{
    return [] { return std::make_unique<QNetworkAccessManager>(); };
}

// Later requests use a new manager and thus new connections; requests under way keep the old one
// through their `Call`.
void HttpClient::resetTransport()
{
    m_transport = sharedTransport(m_transports);
}

ApiRequestPtr HttpClient::makeRequest(const QByteArray &method, const QString &path,
                                      std::optional<JsonValue> data,
                                      const ApiCallOptions &callOptions) const
{
    auto request = std::make_shared<ApiRequest>();
    request->method = method;
    request->path = path;
    request->baseUrl = m_options.baseUrl;
    request->data = std::move(data);
    request->headers = m_options.headers;
    request->headers.merge(callOptions.headers);
    request->extra = callOptions.extra;
    request->connectTimeout = m_options.connectTimeout;
    // A value set for the call wins even when it is zero: with a client limit of 15000 ms and a
    // call limit of 0, the result is 0 and no timer is started. The connection limit has no
    // setting per call.
    request->sendTimeout = callOptions.sendTimeout.value_or(m_options.sendTimeout);
    request->receiveTimeout = callOptions.receiveTimeout.value_or(m_options.receiveTimeout);
    request->validateStatus =
        callOptions.validateStatus ? callOptions.validateStatus : m_options.validateStatus;
    request->followRedirects = callOptions.followRedirects.value_or(m_options.followRedirects);
    return request;
}

void HttpClient::get(const QString &path, const ApiCallOptions &callOptions, QObject *context,
                     ApiCallback callback)
{
    fetch(makeRequest("GET", path, std::nullopt, callOptions), context, std::move(callback));
}

void HttpClient::post(const QString &path, std::optional<JsonValue> data,
                      const ApiCallOptions &callOptions, QObject *context, ApiCallback callback)
{
    fetch(makeRequest("POST", path, std::move(data), callOptions), context, std::move(callback));
}

// Accepts a finished request, so one can also be sent without `makeRequest`. It returns before any
// hook or callback runs.
void HttpClient::fetch(const ApiRequestPtr &request, QObject *context, ApiCallback callback)
{
    auto call = std::make_shared<Call>();
    call->request = request;
    call->interceptors = m_interceptors;
    call->transport = m_transport;
    call->client = this;
    call->context = context;
    call->hasContext = context != nullptr;
    call->callback = std::move(callback);

    // The zero timer moves the work to the event loop, so the caller can finish its own set-up
    // first. With `this` as its context it does not fire once the client is destroyed.
    QTimer::singleShot(0, this, [call] {
        for (const auto &interceptor : call->interceptors) {
            std::optional<ApiFailure> refusal;
            // Hooks run in order and before the URL and headers are read, so what they change in
            // the request takes effect. The first refusal ends the loop.
            runGuarded("request hook", [&] { refusal = interceptor->onRequest(call->request); });
            if (refusal) {
                refusal->request = call->request;
                // Index 0 gives the refusal to all interceptors from the start of the chain,
                // including those whose request hook has not run.
                runErrorHooks(call, 0, *refusal);
                return;
            }
        }
        // A request hook may have destroyed the client, so it is checked again before use.
        if (!call->client) {
            runErrorHooks(call, 0,
                          ApiFailure::make(ApiFailureKind::cancel, call->request,
                                           QStringLiteral("The HTTP client is gone.")));
            return;
        }
        call->client->startTransport(call);
    });
}

void HttpClient::startTransport(const std::shared_ptr<Call> &call)
{
    const ApiRequest &request = *call->request;
    const QUrl url(request.fullUrl(), QUrl::TolerantMode);
    // Checked first, since a relative path without a base URL can parse as a valid URL and still
    // have no host.
    if (!url.isValid() || url.host().isEmpty()) {
        runErrorHooks(call, 0,
                      ApiFailure::make(ApiFailureKind::other, call->request,
                                       QStringLiteral("The request URL has no host.")));
        return;
    }
    if (!isSecureOrLoopbackUrl(url)) {
        runErrorHooks(
            call, 0,
            ApiFailure::make(ApiFailureKind::other, call->request,
                             QStringLiteral("Only https, or http to this machine, is allowed.")));
        return;
    }

    QNetworkRequest networkRequest(url);
    for (const auto &[name, value] : request.headers.entries())
        networkRequest.setRawHeader(name, value);
    // With the user-verified policy Qt holds each redirect until `redirectAllowed` is emitted,
    // which the `redirected` handler below does after checking the target. With the manual policy
    // the redirect answer itself is the result.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.followRedirects
                                    ? QNetworkRequest::UserVerifiedRedirectPolicy
                                    : QNetworkRequest::ManualRedirectPolicy);
    // Zero turns off Qt's own transfer time-out, which would not say which phase ran out; the
    // three timers below do.
    networkRequest.setTransferTimeout(0);
    // HTTP/1.1 only: the time-outs rely on knowing when the request has been written.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const QByteArray body = request.data ? request.data->toJsonText() : QByteArray();
    QNetworkReply *reply = nullptr;
    // The body is not sent with GET, even if the request carries data.
    if (request.method == "GET") {
        reply = call->transport->get(networkRequest);
    } else if (request.isIdempotent()) {
        // Repeating an idempotent request does no harm, so its body goes as plain bytes, which Qt
        // can send again.
        reply = call->transport->sendCustomRequest(networkRequest, request.method, body);
    } else {
        // The transport would quietly send the request again when the server closes the
        // connection without an answer; a body it cannot rewind stops that, so a login or a
        // registration never reaches the server twice.
        auto *device = new OneShotBody(body);
        // Qt cannot ask a sequential device for its size, so the length has to be stated here.
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        // Without this Qt would first copy the body into a buffer of its own, which it can rewind,
        // and the one-shot device would lose its purpose.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = call->transport->sendCustomRequest(networkRequest, request.method, device);
        // The reply reads from the device during the upload, so the two must end together.
        device->setParent(reply);
    }

    // Shared by the handlers below. It records why a reply was aborted, which the reply's own
    // error cannot tell: a time-out and a refused redirect both end in `abort()`.
    struct State
    {
        bool sent = false;
        std::optional<ApiFailureKind> timedOut;
        bool redirectRefused = false;
    };
    auto state = std::make_shared<State>();

    // The timers are children of the reply and are deleted with it, so none can fire on a dead
    // reply.
    auto *connectTimer = new QTimer(reply);
    auto *sendTimer = new QTimer(reply);
    auto *receiveTimer = new QTimer(reply);
    for (QTimer *timer : {connectTimer, sendTimer, receiveTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    const auto expire = [reply, state](ApiFailureKind kind) {
        if (!state->timedOut) {
            // Set before `abort()`, which emits `finished` at once; the handler would otherwise
            // see a plain cancellation. Only the first time-out counts.
            state->timedOut = kind;
            reply->abort();
        }
    };
    connect(connectTimer, &QTimer::timeout, reply,
            [=] { expire(ApiFailureKind::connectionTimeout); });
    connect(sendTimer, &QTimer::timeout, reply, [=] { expire(ApiFailureKind::sendTimeout); });
    connect(receiveTimer, &QTimer::timeout, reply, [=] { expire(ApiFailureKind::receiveTimeout); });

    if (request.connectTimeout.count() > 0)
        connectTimer->start(request.connectTimeout);

    connect(reply, &QNetworkReply::uploadProgress, reply, [=](qint64 sentBytes, qint64 total) {
        // Partial progress proves the connection stands, so the connection limit gives way to the
        // sending limit. For a body of 100000 bytes, a report of 16384 starts the send timer and
        // later reports leave it running, so the limit covers the rest of the upload. The report
        // with all bytes sent is left to `requestSent`.
        if (request.sendTimeout.count() > 0 && !state->sent && sentBytes > 0 && sentBytes < total) {
            connectTimer->stop();
            if (!sendTimer->isActive())
                sendTimer->start(request.sendTimeout);
        }
    });
    connect(reply, &QNetworkReply::requestSent, reply, [=] {
        state->sent = true;
        connectTimer->stop();
        sendTimer->stop();
        if (request.receiveTimeout.count() > 0)
            receiveTimer->start(request.receiveTimeout);
    });
    // Each arrival restarts the receive timer, so the limit applies to a silence and not to the
    // whole answer: with 15 s, a download that brings data every 10 s does not time out.
    const auto bytesArrived = [=] {
        if (!state->sent) { // an answer implies the request went out
            state->sent = true;
            connectTimer->stop();
            sendTimer->stop();
        }
        if (request.receiveTimeout.count() > 0)
            receiveTimer->start(request.receiveTimeout);
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, bytesArrived);
    connect(reply, &QNetworkReply::readyRead, reply, bytesArrived);
    // Every redirect target has to pass the same test as the first URL, or a secure request could
    // be led to an insecure address.
    connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl &target) {
        if (isSecureOrLoopbackUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            state->redirectRefused = true;
            reply->abort();
        }
    });

    // Runs for success, failure and abort alike. It collects plain facts, lets `classifyHttpReply`
    // judge them and turns the verdict into a failure or a response.
    connect(reply, &QNetworkReply::finished, reply, [call, reply, state] {
        // The reply is the sender of this signal, so it may only be deleted later; it stays
        // readable until the handler ends.
        reply->deleteLater();
        const ApiRequest &req = *call->request;
        HttpReplyFacts facts;
        facts.timedOut = state->timedOut;
        facts.redirectRefused = state->redirectRefused;
        facts.error = reply->error();
        facts.requestSent = state->sent;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status is set when the exchange ended before an HTTP answer came, for example on a
        // failed connection.
        if (statusAttribute.isValid())
            facts.status = statusAttribute.toInt();
        facts.contentType = reply->rawHeader("Content-Type");
        facts.body = reply->readAll();
        const HttpReplyVerdict verdict =
            classifyHttpReply(facts, [&req](int status) { return req.acceptsStatus(status); });

        switch (verdict.outcome) {
        case HttpReplyOutcome::timedOut: {
            // The kind selects both the limit quoted in the message and the phase it names.
            const ApiFailureKind kind = verdict.failureKind;
            const milliseconds limit = kind == ApiFailureKind::connectionTimeout
                                           ? req.connectTimeout
                                       : kind == ApiFailureKind::sendTimeout ? req.sendTimeout
                                                                             : req.receiveTimeout;
            const QString what =
                kind == ApiFailureKind::connectionTimeout ? QStringLiteral("The connection")
                : kind == ApiFailureKind::sendTimeout     ? QStringLiteral("Sending the request")
                                                          : QStringLiteral("Receiving the answer");
            ApiFailure failure =
                ApiFailure::make(kind, call->request,
                                 QStringLiteral("%1 took longer than %2 ms and was aborted.")
                                     .arg(what)
                                     .arg(limit.count()));
            // False after a connection time-out, true after a receive time-out: this tells whether
            // the server may have acted on the request.
            failure.requestSent = facts.requestSent;
            failure.origin = QStringLiteral("HttpClient time-out");
            runErrorHooks(call, 0, failure);
            return;
        }
        case HttpReplyOutcome::redirectRefused: {
            ApiFailure failure =
                ApiFailure::make(verdict.failureKind, call->request,
                                 QStringLiteral("A redirect to an address that is neither https "
                                                "nor this machine was refused."));
            // A redirect is itself an answer, so the request must have reached a server.
            failure.requestSent = true;
            runErrorHooks(call, 0, failure);
            return;
        }
        case HttpReplyOutcome::transportFailed: {
            ApiFailure failure =
                ApiFailure::make(verdict.failureKind, call->request, maskedErrorString(reply, req));
            failure.error = networkErrorName(facts.error);
            failure.requestSent = facts.requestSent;
            failure.origin = networkErrorName(facts.error);
            runErrorHooks(call, 0, failure);
            return;
        }
        // These three outcomes have an answer to show, so the response is built first and the two
        // failures among them carry it.
        case HttpReplyOutcome::notJson:
        case HttpReplyOutcome::statusRefused:
        case HttpReplyOutcome::answer:
            break;
        }

        ApiResponse response;
        response.request = call->request;
        response.statusCode = facts.status.value_or(0);
        response.statusMessage = QString::fromUtf8(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append(name, value);
        response.bytes = facts.body;
        response.isJson = verdict.isJson;
        response.json = verdict.json;
        if (verdict.outcome == HttpReplyOutcome::notJson) {
            ApiFailure failure = ApiFailure::make(
                verdict.failureKind, call->request,
                QStringLiteral(
                    "FormatException: the answer is labelled JSON but is no JSON text."));
            failure.requestSent = true;
            // The answer travels with the failure, so error hooks and the caller can still read
            // its status and body.
            failure.response = response;
            runErrorHooks(call, 0, failure);
            return;
        }
        if (verdict.outcome == HttpReplyOutcome::statusRefused) {
            ApiFailure failure = ApiFailure::make(
                verdict.failureKind, call->request,
                QStringLiteral("The answer has the status %1, which this request does not accept.")
                    .arg(response.statusCode));
            failure.requestSent = true;
            failure.response = response;
            failure.origin = QStringLiteral("status test");
            runErrorHooks(call, 0, failure);
            return;
        }
        runResponseHooks(call, std::move(response));
    });
}

// Each hook is guarded separately, so one that throws neither hides the answer from the others nor
// stops its delivery.
void HttpClient::runResponseHooks(const std::shared_ptr<Call> &call, ApiResponse response)
{
    for (const auto &interceptor : call->interceptors)
        runGuarded("response hook", [&] { interceptor->onResponse(response); });
    deliver(call, response);
}

// Gives the failure to one interceptor at a time, starting at `index`. The interceptor decides
// through `next`, now or later: a failure goes on to the following one, a success skips the rest
// and is delivered. With two interceptors, a failure passed on at index 1 reaches index 2 and is
// delivered.
void HttpClient::runErrorHooks(const std::shared_ptr<Call> &call, qsizetype index,
                               ApiFailure failure)
{
    if (index >= call->interceptors.size()) {
        deliver(call, failure);
        return;
    }
    // Shared by all copies of `next`, so a hook that calls it twice, or calls it and then throws,
    // moves the chain on only once.
    auto called = std::make_shared<bool>(false);
    auto next = [call, index, called](ApiResult result) {
        if (*called)
            return;
        *called = true;
        if (result.ok())
            deliver(call, result);
        else
            runErrorHooks(call, index + 1, result.error());
    };
    try {
        call->interceptors[index]->onError(failure, next);
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote() << "[HttpClient] error hook failed:" << e.what();
        // A hook that throws before calling `next` would leave the caller waiting, so the failure
        // is passed on in its place.
        next(failure);
    } catch (...) {
        qCWarning(serviceApiLog).noquote() << "[HttpClient] error hook failed";
        next(failure);
    }
}

// The single end of every path; it runs the callback at most once per `Call`.
void HttpClient::deliver(const std::shared_ptr<Call> &call, const ApiResult &result)
{
    if (call->delivered)
        return;
    // Set before the callback runs, so a nested or later delivery finds the call closed.
    call->delivered = true;
    // The callback may use the context object, so it is dropped when that object has been
    // destroyed.
    if (call->hasContext && !call->context)
        return;
    if (call->callback)
        runGuarded("completion", [&] { call->callback(result); });
}

} // namespace talv
