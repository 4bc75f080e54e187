#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace talv::test {

// The client's side of the core channel, for the shipped core: it listens on 127.0.0.1, starts
// the program with its port, and makes one request at a time. Pushed messages are kept.
class CoreDriver final
{
public:
    CoreDriver();
    ~CoreDriver();

    // Starts the program and waits for its connection.
    bool start();
    // The reply's data; undefined when none came within `timeoutMs`.
    QJsonValue call(const QString &method, const QJsonValue &data = QJsonValue::Null,
                    int timeoutMs = 3000);
    // Sends a request without waiting; its id.
    QString send(const QString &method, const QJsonValue &data = QJsonValue::Null);
    // The data of the reply to the request `id`; undefined when none came within `timeoutMs`.
    QJsonValue reply(const QString &id, int timeoutMs);

    // Writes the profile into the home folder, initialises the core with it and applies it with
    // the mixed port `mixedPort()`; returns the core's answer to the update (empty: accepted).
    QString load(const QByteArray &yaml, const QString &mode = QStringLiteral("rule"));
    // The same without waiting for the update's answer; the id of the update.
    QString beginLoad(const QByteArray &yaml, const QString &mode = QStringLiteral("rule"));
    [[nodiscard]] quint16 mixedPort() const { return m_mixedPort; }
    void setMixedPort(quint16 port) { m_mixedPort = port; }
    [[nodiscard]] QString home() const { return m_home.path(); }

    // The texts of pushed `message` lines so far.
    [[nodiscard]] QStringList pushed();
    QProcess &process() { return m_process; }

private:
    void readLines();

    QTemporaryDir m_home;
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QProcess m_process;
    QByteArray m_input;
    QList<QJsonObject> m_replies;
    QStringList m_pushed;
    quint16 m_mixedPort = 0;
    int m_nextId = 0;
};

} // namespace talv::test
