#pragma once

#include "base/done.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

namespace talv {

// The HTTP side of the helper service: plain HTTP on 127.0.0.1 at the helper's port, each call
// limited to timings().helperServiceTimeout. Every failure (refused, time limit, another status,
// an answer that is no text) gives false; nothing is thrown.
//
//   GET  /ping   true when the answer is status 200 with exactly the handshake text
//   POST /start  {"path": <core program>, "arg": <port>}; true for status 200 with an empty answer
//   POST /stop   true for status 200 with an empty answer
class HelperServiceClient final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 47890;
    // The fixed text with which our helper service answers /ping.
    static constexpr const char *handshake = "5273918";

    // The helper's fixed port unless another is given (tests give the service peer's).
    explicit HelperServiceClient(quint16 port = defaultPort, QObject *parent = nullptr);
    ~HelperServiceClient() override;

    // The one of the process (CoreServices), made at first use.
    static HelperServiceClient &instance();

    [[nodiscard]] quint16 port() const { return m_port; }
    // The HTTP client (no proxy), shared with the subscription download.
    [[nodiscard]] QNetworkAccessManager &network() { return *m_network; }

    void ping(const QObject *context, Done<bool> done);
    // Asks the service to run `corePath` with `arg` (the core channel's port) as its argument.
    void startCore(const QString &corePath, const QString &arg, const QObject *context,
                   Done<bool> done);
    void stopCore(const QObject *context, Done<bool> done);

private:
    enum class Expect { handshake, empty };
    void call(const QByteArray &verb, const QString &path, const QByteArray &body, Expect expect,
              const QObject *context, Done<bool> done);

    quint16 m_port;
    QNetworkAccessManager *m_network;
};

} // namespace talv
