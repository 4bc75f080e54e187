#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;

namespace talv {

// Links handed from a second client to the one already running for the same home folder, over a
// local socket only the user can open. The running client listens; a second one sends its link
// (one UTF-8 line) and ends.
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

    // A second client: hands `link` to the running one. `done` gets true once the link was
    // written and the running client closed the connection, false when none answered in
    // `timeoutMs`. A running client that does not listen yet (it is still starting) is asked
    // again until then.
    void send(const QString &link, int timeoutMs, std::function<void(bool)> done);

    [[nodiscard]] const QString &serverName() const { return m_serverName; }

signals:
    // A link came from another client.
    void linkReceived(const QString &link);

private:
    void accept();

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace talv
