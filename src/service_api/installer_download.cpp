/*
 * Downloads an installer into a QSaveFile, with one GET for each redirect hop. start() queues the
 * checks and the first get(); the reply's readyRead and finished signals both lead to drain(),
 * which stores only the bodies of 2xx answers, and onFinished() then follows a redirect or settles
 * the result. Results go out through finish(), where m_finished lets only the first one pass. An
 * object serves one start(), since that flag and the byte and redirect counts are not reset.
 */
#include "service_api/installer_download.h"

#include "service_api/api_client.h"
#include "service_api/secret_mask.h"
#include "service_api/url_policy.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace talv {

InstallerDownload::InstallerDownload(QNetworkAccessManager &network, Request request,
                                     QObject *parent)
    : QObject(parent), m_network(network), m_request(std::move(request))
{
}

InstallerDownload::~InstallerDownload()
{
    // Disconnecting comes first because abort() emits finished(), which would otherwise call
    // onFinished() on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // An unfinished QSaveFile removes its temporary file when it is destroyed.
}

bool InstallerDownload::sendsTokenTo(const QUrl &url) const
{
    // get() asks this anew for each hop, so a redirect away from tokenOrigin drops the token.
    return m_request.token && isSecureOrLoopbackUrl(url) &&
           isSameOrigin(url, m_request.tokenOrigin);
}

void InstallerDownload::start(Progress progress, Done<> done)
{
    m_progress = std::move(progress);
    m_done = std::move(done);
    // Every answer arrives from the event loop, never from inside this call.
    QTimer::singleShot(0, this, [this] {
        // The timer is bound to this object, so a download destroyed before the event loop turns
        // never gets here.
        if (!isSecureOrLoopbackUrl(m_request.url)) {
            finish(
                failed(QStringLiteral("the installer address is neither https nor this machine: ") +
                       maskUrl(m_request.url.toString())));
            return;
        }
        const QFileInfo target(m_request.targetPath);
        if (!QDir().mkpath(target.absolutePath())) {
            finish(failed(QStringLiteral("cannot make the folder ") + target.absolutePath()));
            return;
        }
        m_file = std::make_unique<QSaveFile>(m_request.targetPath);
        if (!m_file->open(QIODevice::WriteOnly)) {
            finish(failed(QStringLiteral("cannot write beside ") + m_request.targetPath +
                          QStringLiteral(": ") + m_file->errorString()));
            return;
        }
        m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        get(m_request.url);
    });
}

void InstallerDownload::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // If Qt followed redirects itself, onFinished() could not count them or check each target, and
    // the token would not be decided per hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", ApiClient::userAgent());
    if (sendsTokenTo(url))
        request.setRawHeader("Authorization", "Bearer " + m_request.token->toUtf8());
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Only the answer that carries the installer counts, not a redirect's body.
        const int status = statusOf(m_reply);
        if (status < 200 || status > 299 || !m_progress)
            return;
        // The transport names a total at the end even when the answer announced none; what
        // counts is what the server said.
        if (!m_reply->header(QNetworkRequest::ContentLengthHeader).isValid() || total <= 0)
            total = -1;
        // The starting pair {-1, -1} matches no real report, as the received count is not
        // negative.
        if (m_lastProgress == std::pair(received, total))
            return;
        m_lastProgress = {received, total};
        m_progress(received, total);
    });
}

int InstallerDownload::statusOf(const QNetworkReply *reply) const
{
    // A missing reply or status gives 0, which fails both the 2xx and the 3xx tests.
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void InstallerDownload::onReadyRead()
{
    if (m_reply && !m_finished)
        drain();
}

bool InstallerDownload::drain()
{
    // Read before the status is looked at, so that an unwanted body does not pile up in the reply.
    const QByteArray bytes = m_reply->readAll();
    const int status = statusOf(m_reply);
    if (status < 200 || status > 299)
        return true; // a redirect's or an error page's body
    // finish() clears m_reply and m_file, so a caller that gets false must touch neither.
    if (m_file->write(bytes) != bytes.size()) {
        finish(failed(QStringLiteral("writing the installer failed: ") + m_file->errorString()));
        return false;
    }
    m_written += bytes.size();
    return true;
}

void InstallerDownload::onFinished()
{
    if (!m_reply || m_finished || !drain())
        return;
    QNetworkReply *reply = m_reply;
    // Letting go here leaves finish() nothing to abort and frees the member for the next hop's
    // reply. The local pointer stays valid for the rest of this call, since deleteLater() waits
    // for the event loop.
    m_reply = nullptr;
    reply->deleteLater();

    // With a status of 300 or more, the error is left to the status checks below, so a 404 is
    // reported by its number. A lower status, or 0 for none, means the transfer itself broke, as
    // when a 200 is cut off midway.
    if (reply->error() != QNetworkReply::NoError && statusOf(reply) < 300) {
        QString why = reply->errorString();
        // Qt's text may quote the full address, which is replaced here by its masked form.
        why.replace(reply->url().toString(), maskUrl(reply->url().toString()));
        finish(failed(QStringLiteral("the download failed: ") + why));
        return;
    }
    const int status = statusOf(reply);
    if (status >= 300 && status <= 399) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // A relative target such as "/files/setup" is resolved against this hop's address, not the
        // first one.
        const QUrl target = reply->url().resolved(location);
        // The raw location is tested because resolving an empty one gives the current address
        // back, which would look like a valid target.
        if (location.isEmpty()) {
            finish(failed(QStringLiteral("a redirect without a target")));
            return;
        }
        // Counted before comparing: the fifth redirect passes, as 5 > 5 is false, and the sixth
        // ends the download.
        if (++m_redirects > maxRedirects) {
            finish(failed(QStringLiteral("too many redirects")));
            return;
        }
        if (!isRedirectAllowed(reply->url(), target)) {
            finish(failed(QStringLiteral("a redirect to a less safe address was refused: ") +
                          maskUrl(target.toString())));
            return;
        }
        get(target);
        return;
    }
    if (status < 200 || status > 299) {
        finish(failed(QStringLiteral("the server answered with the status %1").arg(status)));
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 900 stored, the download fails before the commit can replace
    // the target. An answer without a length skips this check.
    if (length.isValid() && length.toLongLong() != m_written) {
        finish(failed(QStringLiteral("the answer ended after %1 of %2 bytes")
                          .arg(m_written)
                          .arg(length.toLongLong())));
        return;
    }
    // The last buffered bytes are checked here: a commit would rename a short file anyway.
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError || !m_file->commit()) {
        finish(failed(QStringLiteral("storing the installer failed: ") + m_file->errorString()));
        return;
    }
    finish(succeeded());
}

void InstallerDownload::finish(Result<> status)
{
    if (m_finished)
        return;
    // Set before abort() and the callback, so anything they set off finds the download already
    // ended.
    m_finished = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (!status && m_file)
        m_file->cancelWriting();
    m_file.reset(); // an uncommitted temporary file is removed here
    // Called last, when the reply is released and the target has either been replaced or left
    // alone.
    if (m_done)
        m_done(status);
}

} // namespace talv
