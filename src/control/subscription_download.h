#pragma once

#include "records/result.h"
#include "service_api/http_headers.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace talv {

// The answer of a subscription server, whatever its status.
struct SubscriptionResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The one value of a header, none when it is absent. (The network stack joins a header sent
    // more than once into one value, separated by ", ".)
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    [[nodiscard]] bool isSuccess() const { return status >= 200 && status < 300; }
};

// One download of a subscription address: a GET with the client's User-Agent whose answer comes
// back as raw bytes with every HTTP status. The whole exchange is limited to
// `timings().profileDownloadTimeout`, the body to `profileSettings().maxBodyBytes`. Only http and
// https addresses are fetched. Error texts never carry the address (it holds the user's access).
//
// Configure, start(), then exactly one `done` (from the event loop, never inside start()). The
// object deletes itself after `done`; deleting it earlier aborts the transfer without `done`.
class SubscriptionDownload final : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const Result<SubscriptionResponse> &)>;

    SubscriptionDownload(QNetworkAccessManager *network, QString url, QObject *parent = nullptr);
    ~SubscriptionDownload() override;

    void start(Done done);

    // Starts a download and hands its outcome to `done` unless `context` is gone by then.
    static void fetch(QNetworkAccessManager *network, const QString &url, const QObject *context,
                      Done done);

private:
    void onMetaData();
    void onReadyRead();
    // Moves what has arrived into the body; false (and failed) once it is past the cap.
    bool takeBody();
    void onFinished();
    void fail(const QString &error);
    void finish(const Result<SubscriptionResponse> &result);

    QPointer<QNetworkAccessManager> m_network;
    QString m_url;
    Done m_done;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_deadline = nullptr;
    QByteArray m_body;
    bool m_finished = false;
};

} // namespace talv
