#pragma once

#include "base/done.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace talv {

// One download of an installer to a file. The bytes go to a private temporary file beside the
// target, which replaces the target only once the whole body has arrived; a failed or abandoned
// download leaves nothing behind (an older file at the target stays as it was).
//
// Addresses must be https, or http on a loopback host. Redirects are followed by hand (at most
// five), never to a less safe scheme. The Bearer token is sent only to `tokenOrigin` over an
// address that passes the rule, so an installer on another host never sees it. No time-out.
class InstallerDownload final : public QObject
{
    Q_OBJECT
public:
    // received, total (-1 while the total is unknown)
    using Progress = std::function<void(qint64 received, qint64 total)>;

    struct Request
    {
        QUrl url;
        QString targetPath;
        std::optional<QString> token; // Bearer token, for `tokenOrigin` only
        QUrl tokenOrigin;             // the service API's address
    };

    static constexpr int maxRedirects = 5;

    // `network` must outlive the download.
    InstallerDownload(QNetworkAccessManager &network, Request request, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Starts the download; `done` runs once, from the event loop, unless the download is
    // destroyed first (which abandons it). Delete it later, not from inside `done`.
    void start(Progress progress, Done<> done);

    // True when the request to `url` carries the token.
    [[nodiscard]] bool sendsTokenTo(const QUrl &url) const;

private:
    void get(const QUrl &url);
    void onReadyRead();
    // Writes what has arrived; false when that failed and the download has ended.
    bool drain();
    void onFinished();
    void finish(Result<> status);
    [[nodiscard]] int statusOf(const QNetworkReply *reply) const;

    QNetworkAccessManager &m_network;
    Request m_request;
    Progress m_progress;
    Done<> m_done;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_written = 0;
    std::pair<qint64, qint64> m_lastProgress{-1, -1};
    int m_redirects = 0;
    bool m_finished = false;
};

} // namespace talv
