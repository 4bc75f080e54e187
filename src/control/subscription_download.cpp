#include "control/subscription_download.h"

#include "base/timings.h"
#include "control/profile_settings.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace talv {

namespace {

constexpr qint64 readBufferBytes = 256 * 1024;

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QString::number(int(error));
}

QString tooLarge()
{
    return QStringLiteral("the subscription is larger than %1 bytes")
        .arg(profileSettings().maxBodyBytes);
}

} // namespace

std::optional<QByteArray> SubscriptionResponse::header(const QByteArray &name) const
{
    if (!headers.contains(name))
        return std::nullopt;
    return headers.value(name);
}

SubscriptionDownload::SubscriptionDownload(QNetworkAccessManager *network, QString url,
                                           QObject *parent)
    : QObject(parent), m_network(network), m_url(std::move(url))
{
}

SubscriptionDownload::~SubscriptionDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void SubscriptionDownload::start(Done done)
{
    m_done = std::move(done);
    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Completions always come from the event loop.
        QTimer::singleShot(0, this, [this] {
            fail(QStringLiteral("the subscription address is not an http or https address"));
        });
        return;
    }
    if (!m_network) {
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("no network access")); });
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, profileSettings().userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    // The transfer waits while this much is unread: an endless body fills no more memory than
    // the cap and this buffer before it is refused.
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &SubscriptionDownload::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &SubscriptionDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SubscriptionDownload::onFinished);
    connect(m_reply, &QObject::destroyed, this, [this] {
        m_reply = nullptr;
        if (!m_finished)
            fail(QStringLiteral("the download was cancelled"));
    });

    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the subscription download timed out after %1 ms")
                 .arg(timings().profileDownloadTimeout.count()));
    });
    m_deadline->start(timings().profileDownloadTimeout);
}

void SubscriptionDownload::fetch(QNetworkAccessManager *network, const QString &url,
                                 const QObject *context, Done done)
{
    auto *download = new SubscriptionDownload(network, url);
    download->start([guard = QPointer<const QObject>(context),
                     done = std::move(done)](const Result<SubscriptionResponse> &result) {
        if (guard)
            done(result);
    });
}

void SubscriptionDownload::onMetaData()
{
    if (m_finished || !m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > profileSettings().maxBodyBytes)
        fail(tooLarge());
}

void SubscriptionDownload::onReadyRead()
{
    if (m_finished || !m_reply)
        return;
    takeBody();
}

void SubscriptionDownload::onFinished()
{
    if (m_finished || !m_reply)
        return;
    if (!takeBody())
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Every HTTP status is an answer; only a transfer that brought no answer at all, or broke
    // off in the middle of one (network, proxy and protocol failures), is a failure.
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool transferBroken =
        error != QNetworkReply::NoError &&
        (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure);
    if (!status.isValid() || transferBroken) {
        fail(QStringLiteral("the subscription download failed: %1").arg(networkErrorName(error)));
        return;
    }
    SubscriptionResponse response;
    response.status = status.toInt();
    for (const auto &[name, value] : m_reply->rawHeaderPairs())
        response.headers.append(name, value);
    response.body = std::move(m_body);
    finish(response);
}

bool SubscriptionDownload::takeBody()
{
    // One byte past the cap is enough to know the body is too large. Only what has arrived is
    // asked for: a read sizes its buffer by the amount asked, not by the amount there.
    const qint64 room = profileSettings().maxBodyBytes - m_body.size() + 1;
    m_body +=
        m_reply->read(std::clamp<qint64>(m_reply->bytesAvailable(), 0, std::max<qint64>(room, 0)));
    if (m_body.size() > profileSettings().maxBodyBytes) {
        fail(tooLarge());
        return false;
    }
    return true;
}

void SubscriptionDownload::fail(const QString &error)
{
    if (m_finished)
        return;
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    finish(Result<SubscriptionResponse>::failure(error));
}

void SubscriptionDownload::finish(const Result<SubscriptionResponse> &result)
{
    m_finished = true;
    if (m_deadline)
        m_deadline->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    const Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(result);
}

} // namespace talv
