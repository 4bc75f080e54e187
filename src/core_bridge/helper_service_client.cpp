/*
 * Sends single HTTP requests to the helper service on the loopback address and turns each outcome
 * into one bool. The public calls differ only in verb, path, body and the answer they expect; call
 * does the rest for them. There the reply's finished signal races a timer, and a flag shared by
 * the two callbacks lets only the first one report.
 */
#include "core_bridge/helper_service_client.h"
#include "core_bridge/log_category.h"

#include "base/timings.h"
#include "core_bridge/core_services.h"
#include "records/record.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace talv {

HelperServiceClient::HelperServiceClient(quint16 port, QObject *parent)
    : QObject(parent), m_port(port), m_network(new QNetworkAccessManager(this))
{
    // Loopback only, never through a proxy (which may well be our own core).
    m_network->setProxy(QNetworkProxy::NoProxy);
}

HelperServiceClient::~HelperServiceClient() = default;

HelperServiceClient &HelperServiceClient::instance()
{
    return CoreServices::current().helperClient();
}

void HelperServiceClient::ping(const QObject *context, Done<bool> done)
{
    call("GET", QStringLiteral("/ping"), {}, Expect::handshake, context, std::move(done));
}

void HelperServiceClient::startCore(const QString &corePath, const QString &arg,
                                    const QObject *context, Done<bool> done)
{
    // The port travels as JSON text, not as a number: HelperCoreHost passes it already converted,
    // so 9000 is sent as "9000".
    const QByteArray body = JsonObjectBuilder()
                                .add("path", JsonValue(corePath))
                                .add("arg", JsonValue(arg))
                                .build()
                                .toJsonText();
    call("POST", QStringLiteral("/start"), body, Expect::empty, context, std::move(done));
}

void HelperServiceClient::stopCore(const QObject *context, Done<bool> done)
{
    call("POST", QStringLiteral("/stop"), {}, Expect::empty, context, std::move(done));
}

void HelperServiceClient::call(const QByteArray &verb, const QString &path, const QByteArray &body,
                               Expect expect, const QObject *context, Done<bool> done)
{
    // Tied first, so that the time limit and the finished reply both use the tied callback.
    done = tiedTo(context, std::move(done));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(path);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/plain");
    // Without this Qt would follow a redirect; now a 302 arrives as status 302 and counts as a
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (verb == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));

    QNetworkReply *reply = verb == "GET" ? m_network->get(request) : m_network->post(request, body);
    // Shared because either callback may run first and the other must still be able to see it.
    auto answered = std::make_shared<bool>(false);
    // As a child of the reply the timer is deleted with it, so it needs no clean-up of its own.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    connect(limit, &QTimer::timeout, this, [reply, answered, done, verb, path] {
        if (*answered)
            return;
        *answered = true;
        qCDebug(coreBridgeLog).noquote() << QStringLiteral("helper service: %1 %2 timed out")
                                                .arg(QString::fromLatin1(verb), path);
        // Its answer no longer counts.
        reply->abort();
        done(false);
    });
    connect(reply, &QNetworkReply::finished, this, [reply, answered, done, expect] {
        // Comes before the flag check, so that a reply aborted by the time limit is deleted as
        // well.
        reply->deleteLater();
        if (*answered)
            return;
        *answered = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Both tests are needed: a 204 is no error to Qt, and without an HTTP answer the status
        // reads as 0.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(false);
            return;
        }
        // Stateless makes a sequence cut short at the end of the body an error instead of holding
        // it back for a next read.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(reply->readAll());
        if (decoder.hasError()) {
            done(false);
            return;
        }
        // The whole text must match: a 200 for /start with the body "ok" still gives false.
        done(expect == Expect::handshake ? text == QLatin1String(handshake) : text.isEmpty());
    });
    limit->start(timings().helperServiceTimeout);
}

} // namespace talv
