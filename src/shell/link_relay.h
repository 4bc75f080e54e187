#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace talv {

// Links handed from a second client to the one already running for the same home folder, over a
// local socket in the user's private runtime folder; each side talks only to a peer of its own
// user. The running client listens; a second one sends one UTF-8 line (its link, or an empty line
// when it has none), the running client answers "ok" when it took the line whole, "refused"
// otherwise, and closes.
class LinkRelay final : public QObject
{
    Q_OBJECT
public:
    // The longest link accepted, in bytes.
    static constexpr qint64 maxLinkBytes = 16 * 1024;

    // `lockFile` names the home folder's client: the socket's name is derived from it.
    explicit LinkRelay(const QString &lockFile, QObject *parent = nullptr);
    ~LinkRelay() override;

    // The running client: starts listening (a socket left behind by a client that died is
    // replaced; only the holder of the single-instance lock may call this). False with a log line
    // when the socket cannot be made.
    bool listen();
    [[nodiscard]] bool isListening() const;

    // A second client: hands `link` (empty: none, the running client only comes to the front) to
    // the running one. `done` gets true once the running client answered that it took the line,
    // false when the link is too long, the running client refused it, belongs to another user,
    // or none answered in `timeoutMs`. A running client that does not listen yet (it is still
    // starting) is asked again until then.
    void send(const QString &link, int timeoutMs, std::function<void(bool)> done);

    // The socket's name: its path in the private runtime folder (empty when the system has none).
    [[nodiscard]] const QString &serverName() const { return m_serverName; }

signals:
    // Another client started: the running one is to come to the front. Comes before
    // `linkReceived` of the same hand-over.
    void activationRequested();
    // A link came from another client.
    void linkReceived(const QString &link);

private:
    void accept();
    void read(QLocalSocket *socket);
    void answer(QLocalSocket *socket, bool took);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace talv
