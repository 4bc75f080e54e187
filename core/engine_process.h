#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace talvcore {

// The engine (v2ray) as a child process. It dies with the core (parent-death signal) and is
// ready once every inbound port of its configuration accepts connections.
class EngineProcess final : public QObject
{
    Q_OBJECT
public:
    explicit EngineProcess(QObject *parent = nullptr);
    ~EngineProcess() override;

    // The engine program: $TALV_ENGINE when set, else "v2ray" on the search path; empty when none.
    static QString program();
    // `count` free loopback ports.
    static QList<quint16> freePorts(int count);

    // Stops a running engine and starts one with `config`, whose inbounds listen on `ports`.
    // False and `error` set when the program is missing or the config cannot be written.
    bool start(const QJsonObject &config, const QList<quint16> &ports, QString *error);
    void stop();

    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] bool isRunning() const { return m_process != nullptr; }
    [[nodiscard]] qint64 processId() const;

signals:
    void ready();
    // The engine ended or did not come up; `why` holds its last output.
    void failed(const QString &why);
    void logLine(const QString &line);

private:
    void probe();
    void readOutput();

    QTemporaryDir m_folder;
    QProcess *m_process = nullptr;
    QList<quint16> m_ports;
    QList<quint16> m_waiting;
    QTimer m_probeTimer;
    int m_probes = 0;
    bool m_ready = false;
    QByteArray m_output;
    QStringList m_recent; // the last lines of output
};

} // namespace talvcore
