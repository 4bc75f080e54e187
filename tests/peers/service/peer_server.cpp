/*
 * Receives each HTTP request, copies it into a PeerRequest and decides who answers it and how the
 * answer is sent. Paths under /_peer/ go to control, which changes the scripts and state that
 * later requests meet. Other requests are journalled, offered to the subscription and installer
 * routes, which get the socket itself, and otherwise answered by serve; a matching fault may then
 * replace, delay, chunk or withhold that answer before send writes it. One flag, m_testControls,
 * switches the control paths, the journal and the helper routes off together.
 */
#include "peer_server.h"

#include "endpoint_document.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// These spellings go into the journal and are compared byte for byte with the method of a fault or
// scripted route, so a script that says "get" matches nothing.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

// A status without an entry, such as 599, still gets a complete status line, with the neutral
// phrase "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 418:
        return "I'm a teapot";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

PeerAnswer ok()
{
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace

PeerServer::PeerServer(QObject *parent) : QAbstractHttpServer(parent)
{
    // Journal times count from here; neither a reset nor clearing the journal restarts the clock.
    m_clock.start();
}

void PeerServer::closeTestControls()
{
    m_testControls = false;
    m_helper.reset();
    m_journal = QJsonArray();
}

// Fills the same state as the control API would, but by direct calls, so it works after
// closeTestControls.
void PeerServer::seedDemo(const QString &origin, const QString &email, const QString &password)
{
    // The account's link and the scripted subscription have to name the same path, or the download
    // would not find its profile.
    const QString path = QStringLiteral("/sub/demo");
    m_service.addAccount(QJsonObject{{QStringLiteral("email"), email},
                                     {QStringLiteral("passwd"), password},
                                     {QStringLiteral("sub_link"), QString(origin + path)}});
    // 100 GiB, none used, ending with the account's class (2030-01-01).
    QJsonArray headers;
    headers.append(
        QJsonArray{QStringLiteral("subscription-userinfo"),
                   QStringLiteral("upload=0; download=0; total=107374182400; expire=1893456000")});
    m_subscriptions.control(QJsonObject{{QStringLiteral("path"), path},
                                        {QStringLiteral("preset"), QStringLiteral("good")},
                                        {QStringLiteral("headers"), headers}});
}

// Every path through handleRequest returns true, so an unknown path normally gets its 404 from
// serve and not from here.
void PeerServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    send(socket, PeerAnswer::json(QJsonObject{{QStringLiteral("ret"), 0}}, 404), false, 0);
}

bool PeerServer::handleRequest(const QHttpServerRequest &serverRequest, QTcpSocket *socket)
{
    PeerRequest request;
    request.method = methodName(serverRequest.method());
    request.path = serverRequest.url().path();
    request.query = serverRequest.url().query(QUrl::FullyEncoded);
    request.headers = serverRequest.headers();
    request.body = serverRequest.body();

    // The socket can be gone before a delayed answer is due; the QPointer then reads as null
    // instead of dangling.
    QPointer<QTcpSocket> target(socket);
    // Control calls skip the journal and the faults, so no scripted fault can lock a test out.
    // With the controls closed such a path is treated like an unknown one.
    if (request.path.startsWith(QLatin1String("/_peer/"))) {
        send(target, m_testControls ? control(request) : serve(request), false, 0);
        return true;
    }
    if (m_testControls)
        record(request);
    // These two come before takeFault, so a path they serve neither feels a fault nor uses up its
    // count.
    if (m_subscriptions.serve(request, socket, this))
        return true;
    if (m_installers.serve(request, socket, this))
        return true;
    const std::optional<Fault> fault = takeFault(request);
    // serve runs at once and in full even if the fault hides its answer: a login that meets a 500
    // or a closed connection has still issued its tokens, and a delayed answer shows the state at
    // arrival.
    PeerAnswer answer = serve(request);
    // A fault's body counts only along with a status. The replacement is a new answer, so extra
    // headers of a scripted route are dropped too.
    if (fault && fault->status) {
        answer =
            fault->body.isEmpty()
                ? PeerAnswer::json(QJsonObject{{QStringLiteral("ret"), 0},
                                               {QStringLiteral("msg"), QStringLiteral("fault")}},
                                   *fault->status)
                : PeerAnswer::text(fault->body, "application/json", *fault->status);
    }
    // Comes after the replacement so that it relabels the real answer and the fault's own answer
    // alike.
    if (fault && !fault->contentType.isEmpty())
        answer.contentType = fault->contentType;

    const bool close = fault && fault->close;
    const bool chunked = fault && fault->chunked;
    const int chunkDelay = fault ? fault->chunkDelayMs : 0;
    const auto act = [target, answer, close, chunked, chunkDelay] {
        if (!target)
            return;
        if (close) {
            target->disconnectFromHost();
            return;
        }
        send(target, answer, chunked, chunkDelay);
    };
    // The server is the timer's context, so a delayed answer is dropped if the server is destroyed
    // first.
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, Qt::PreciseTimer, this, act);
    else
        act();
    return true;
}

void PeerServer::record(const PeerRequest &request)
{
    QJsonArray headers;
    // An array of pairs, unlike an object, keeps repeated headers and their order.
    for (const auto &[name, value] : request.headers)
        headers.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(value)});
    // The size before the append is the number, so entries count from 0 and do so again after a
    // clear. Times are fractional milliseconds: 1500000 ns is stored as 1.5.
    m_journal.append(QJsonObject{
        {QStringLiteral("seq"), m_journal.size()},
        {QStringLiteral("ms"), double(m_clock.nsecsElapsed()) / 1e6},
        {QStringLiteral("method"), QString::fromLatin1(request.method)},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("query"), request.query},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromUtf8(request.body)},
    });
}

// Finds the first fault, in the order they were added, whose path is equal and whose method is
// empty or equal. Only that one applies, so an unlimited fault hides later ones for the same
// requests.
std::optional<PeerServer::Fault> PeerServer::takeFault(const PeerRequest &request)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        if (fault.path != request.path ||
            (!fault.method.isEmpty() && fault.method != request.method))
            continue;
        // Copied first because removeAt below destroys the entry that the reference names.
        const Fault taken = fault;
        // A count of 2 drops to 1 and then to 0, when the fault is removed on its second use; -1
        // and 0 are not counted down and stay until cleared.
        if (fault.times > 0 && --fault.times == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

PeerAnswer PeerServer::serve(const PeerRequest &request)
{
    // Scripted routes come first, so a test can override the helper, the API and the other fixed
    // paths below.
    for (const Route &route : m_routes) {
        if (route.path == request.path &&
            (route.method.isEmpty() || route.method == request.method))
            return route.answer;
    }
    if (m_testControls) {
        if (std::optional<PeerAnswer> helper = m_helper.answer(request))
            return *helper;
    }
    const QString apiBase = QStringLiteral("/api/v1");
    // The added slash keeps /api/v10/x out; /api/v1/auth/login is passed on as /auth/login.
    if (request.path.startsWith(apiBase + QLatin1Char('/')))
        return m_service.answer(request, request.path.mid(apiBase.size()));
    if (request.path == QLatin1String("/config.json") && !m_document.isEmpty())
        return PeerAnswer::text(m_document, "application/json");
    if (request.path == QLatin1String("/geoip/"))
        return PeerAnswer::text(m_geoBody, "application/json");
    return PeerAnswer::json(QJsonObject{{QStringLiteral("ret"), 0},
                                        {QStringLiteral("msg"), QStringLiteral("not found")}},
                            404);
}

// Picks the action by the text after /_peer/ without looking at the HTTP method; the helper is
// handed the whole request and not just the body.
PeerAnswer PeerServer::control(const PeerRequest &request)
{
    const QString what = request.path.mid(QStringLiteral("/_peer/").size());
    const QJsonObject body = request.jsonBody();
    if (what == QLatin1String("journal"))
        return PeerAnswer::json(QJsonObject{{QStringLiteral("requests"), m_journal}});
    if (what == QLatin1String("journal/clear")) {
        m_journal = QJsonArray();
        return ok();
    }
    if (what == QLatin1String("state"))
        return PeerAnswer::json(m_service.snapshot());
    if (what == QLatin1String("helper"))
        return m_helper.control(request);
    if (what == QLatin1String("reset")) {
        m_service.reset();
        m_helper.reset();
        m_subscriptions.reset();
        m_installers.reset();
        m_faults.clear();
        m_routes.clear();
        m_journal = QJsonArray();
        m_document.clear();
        // Repeats the initial value given in the class, so the two have to change together.
        m_geoBody = R"({"country_code":"US"})";
        return ok();
    }
    if (what == QLatin1String("subscription"))
        return m_subscriptions.control(body);
    if (what == QLatin1String("subscription/sent"))
        return m_subscriptions.sent(body);
    if (what == QLatin1String("installer"))
        return m_installers.control(body);
    if (what == QLatin1String("account"))
        return m_service.addAccount(body);
    if (what == QLatin1String("token"))
        return m_service.addToken(body);
    if (what == QLatin1String("qr"))
        return m_service.setQr(body);
    if (what == QLatin1String("behaviour"))
        return m_service.setBehaviour(body);
    if (what == QLatin1String("qr_expire"))
        return m_service.setQrExpireTime(body.value(QStringLiteral("expire_time")).toInt(300));
    if (what == QLatin1String("fault")) {
        Fault fault;
        fault.method = body.value(QStringLiteral("method")).toString().toLatin1();
        fault.path = body.value(QStringLiteral("path")).toString();
        // Left unset when absent, which lets a fault merely delay, relabel or chunk the real
        // answer.
        if (body.contains(QStringLiteral("status")))
            fault.status = body.value(QStringLiteral("status")).toInt();
        fault.body = body.value(QStringLiteral("body")).toString().toUtf8();
        fault.delayMs = body.value(QStringLiteral("delay_ms")).toInt();
        fault.close = body.value(QStringLiteral("close")).toBool();
        fault.contentType = body.value(QStringLiteral("content_type")).toString().toLatin1();
        fault.chunked = body.value(QStringLiteral("chunked")).toBool();
        fault.chunkDelayMs = body.value(QStringLiteral("chunk_delay_ms")).toInt();
        fault.times = body.value(QStringLiteral("times")).toInt(-1);
        m_faults.append(fault);
        return ok();
    }
    if (what == QLatin1String("faults/clear")) {
        m_faults.clear();
        return ok();
    }
    if (what == QLatin1String("route")) {
        Route route;
        route.method = body.value(QStringLiteral("method")).toString().toLatin1();
        route.path = body.value(QStringLiteral("path")).toString();
        route.answer.status = body.value(QStringLiteral("status")).toInt(200);
        route.answer.contentType = body.value(QStringLiteral("content_type"))
                                       .toString(QStringLiteral("application/json"))
                                       .toLatin1();
        route.answer.body = body.value(QStringLiteral("body")).toString().toUtf8();
        const QJsonObject headers = body.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            route.answer.headers.append({it.key().toLatin1(), it.value().toString().toUtf8()});
        // Only a route with the same path and method is replaced, and the newest goes to the
        // front. A POST route added after one for any method wins for POST while the older one
        // still answers GET; added the other way round, the any-method route hides it.
        m_routes.removeIf(
            [&](const Route &r) { return r.path == route.path && r.method == route.method; });
        m_routes.prepend(route);
        return ok();
    }
    if (what == QLatin1String("document")) {
        QByteArray inner;
        // "inner" is used as it stands, so a test can wrap malformed text. Otherwise the text is
        // built from the fields, and a missing "primary" or "secondary" is left out, since Qt
        // drops undefined values from an object.
        if (body.contains(QStringLiteral("inner")))
            inner = body.value(QStringLiteral("inner")).toString().toUtf8();
        else
            inner =
                QJsonDocument(
                    QJsonObject{
                        {QStringLiteral("ret"), body.value(QStringLiteral("ret")).toInt(1)},
                        {QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("proxy_urls"),
                                      QJsonObject{{QStringLiteral("primary"),
                                                   body.value(QStringLiteral("primary"))},
                                                  {QStringLiteral("secondary"),
                                                   body.value(QStringLiteral("secondary"))}}}}}})
                    .toJson(QJsonDocument::Compact);
        // The result is stored before it is checked, so a failed call also takes an earlier
        // document away from /config.json.
        m_document = makeEndpointDocument(
            body.value(QStringLiteral("public_key")).toString().toUtf8(), inner);
        if (m_document.isEmpty())
            return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), false}}, 400);
        return PeerAnswer::json(
            QJsonObject{{QStringLiteral("ok"), true},
                        {QStringLiteral("document"), QString::fromUtf8(m_document)}});
    }
    if (what == QLatin1String("geoip")) {
        // "raw" allows a lookup answer that is not JSON at all; with neither field given the
        // answer is an empty object.
        m_geoBody = body.contains(QStringLiteral("raw"))
                        ? body.value(QStringLiteral("raw")).toString().toUtf8()
                        : QJsonDocument(QJsonObject{{QStringLiteral("country_code"),
                                                     body.value(QStringLiteral("country_code"))}})
                              .toJson(QJsonDocument::Compact);
        return ok();
    }
    return PeerAnswer::json(
        QJsonObject{{QStringLiteral("ok"), false},
                    {QStringLiteral("error"), QStringLiteral("unknown control")}},
        404);
}

void PeerServer::send(QPointer<QTcpSocket> socket, const PeerAnswer &answer, bool chunked,
                      int chunkDelayMs)
{
    if (!socket)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n";
    if (!chunked) {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
        socket->write(head + answer.body);
        return;
    }
    head += "Transfer-Encoding: chunked\r\n\r\n";
    socket->write(head);
    // Three pieces (fewer for a short body), then the end mark; optionally with gaps.
    QList<QByteArray> pieces;
    const qsizetype size = answer.body.size();
    // Rounded up: 10 bytes go out as 4, 4 and 2, 4 bytes as 2 and 2, and an empty body as the end
    // mark alone.
    const qsizetype step = std::max<qsizetype>(1, (size + 2) / 3);
    for (qsizetype at = 0; at < size; at += step)
        pieces.append(answer.body.mid(at, step));
    // Framed like the others, the empty piece becomes a zero length and two line ends, which is
    // how a chunked body finishes.
    pieces.append(QByteArray());
    auto queue = std::make_shared<QList<QByteArray>>(pieces);
    // Holding a pointer to itself keeps the function and its queue alive after send has returned.
    auto writeNext = std::make_shared<std::function<void()>>();
    *writeNext = [socket, queue, writeNext, chunkDelayMs] {
        if (!socket || queue->isEmpty()) {
            *writeNext = nullptr; // break the cycle
            return;
        }
        const QByteArray piece = queue->takeFirst();
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        if (queue->isEmpty()) {
            *writeNext = nullptr;
            return;
        }
        // The socket is the timer's context, so no shot fires once it is deleted. Without a delay
        // the pieces follow by nested calls, four deep at most.
        if (chunkDelayMs > 0)
            QTimer::singleShot(chunkDelayMs, Qt::PreciseTimer, socket.data(), *writeNext);
        else
            (*writeNext)();
    };
    (*writeNext)();
}
