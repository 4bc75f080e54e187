#include "delay_probe.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace talvcore {

void DelayProbe::measure(const QString &url, const ForwardTarget &via, int timeoutMs,
                         QObject *context, std::function<void(int)> done)
{
    // A manager of its own: no connection is reused between measurements.
    auto *manager = new QNetworkAccessManager(context);
    manager->setProxy(via.kind == ForwardTarget::Kind::socks
                          ? QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"),
                                          via.socksPort, QString::fromLatin1(via.user),
                                          QString::fromLatin1(via.password))
                          : QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    auto clock = std::make_shared<QElapsedTimer>();
    auto answered = std::make_shared<bool>(false);
    auto finish = [manager, answered, done](int value) {
        if (*answered)
            return;
        *answered = true;
        done(value);
        manager->deleteLater();
    };
    clock->start();
    QNetworkReply *reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [reply, clock, finish] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            finish(int(clock->elapsed()));
    });
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, clock, finish] {
        const bool answeredHttp =
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        finish(answeredHttp ? int(clock->elapsed()) : -1);
    });
    QTimer::singleShot(timeoutMs, manager, [reply, finish] {
        reply->abort();
        finish(-1);
    });
}

} // namespace talvcore
