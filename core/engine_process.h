#pragma once

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace talvcore {

// The engine (v2ray) as a child process. It reads its configuration from its standard input, so
// that the node passwords in it never lie in a file, dies with the core (parent-death signal) and
// is ready once it says it started, which it does after every inbound is bound.
class EngineProcess final : public QObject
{
    Q_OBJECT
public:
    explicit EngineProcess(QObject *parent = nullptr);
    ~EngineProcess() override;

    // The engine program: $TALV_ENGINE when set, else "v2ray" on the search path; empty when none.
    static QString program();
    // `count` distinct loopback ports that were free just now, none of them `excluded`.
    static Result<QList<quint16>> freePorts(int count, quint16 excluded);

    // Stops a running engine and starts one with `config` (JSON); fails when the program is
    // missing.
    Result<> start(const QByteArray &config);
    void stop();

    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] bool isRunning() const { return m_process != nullptr; }
    [[nodiscard]] qint64 processId() const;

signals:
    void ready();
    // The engine ended, or did not start in time and was stopped; `why` holds its last output.
    void failed(const QString &why);
    void logLine(const QString &line);

private:
    void readOutput();

    QProcess *m_process = nullptr;
    QTimer m_startLimit;
    bool m_ready = false;
    QByteArray m_output;
    QStringList m_recent; // the last lines of output
};

} // namespace talvcore
