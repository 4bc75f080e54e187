#include "engine_process.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace talvcore {

namespace {

// How long the engine may take to bind its inbounds; thousands of nodes take a few seconds.
constexpr int startLimitMs = 30000;

// The local ports of every TCP socket of the system now, whatever its state.
QSet<quint16> portsInUse()
{
    QSet<quint16> ports;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray local = lines[i].simplified().split(' ').value(1);
            const qsizetype colon = local.lastIndexOf(':');
            if (colon > 0)
                ports.insert(quint16(local.mid(colon + 1).toUInt(nullptr, 16)));
        }
    }
    return ports;
}

// The first port of the range the system gives to outgoing connections.
int ephemeralStart()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!file.open(QIODevice::ReadOnly))
        return 32768;
    bool ok = false;
    const int start = file.readAll().simplified().split(' ').value(0).toInt(&ok);
    return ok ? start : 32768;
}

} // namespace

EngineProcess::EngineProcess(QObject *parent) : QObject(parent)
{
    m_startLimit.setSingleShot(true);
    m_startLimit.setInterval(startLimitMs);
    connect(&m_startLimit, &QTimer::timeout, this, [this] {
        readOutput();
        stop();
        emit failed(
            QStringLiteral("the engine did not start within %1 s").arg(startLimitMs / 1000));
    });
}

EngineProcess::~EngineProcess()
{
    stop();
}

QString EngineProcess::program()
{
    const QString configured = qEnvironmentVariable("TALV_ENGINE");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::findExecutable(QStringLiteral("v2ray"));
}

Result<QList<quint16>> EngineProcess::freePorts(int count, quint16 excluded)
{
    // Below the range of outgoing connections, whose local ports would otherwise take the
    // engine's between their choice and its start (thousands of ports make that likely), and
    // none that a socket of the system uses now. A port taken after all makes the engine fail,
    // and it starts again on others.
    constexpr int lowest = 10000;
    const int below = ephemeralStart();
    const int span = below - lowest;
    QSet<quint16> taken = portsInUse();
    taken.insert(excluded);
    QList<quint16> ports;
    for (int attempts = 0; span > 0 && ports.size() < count && attempts < count * 4 + 100;
         ++attempts) {
        const auto port = quint16(lowest + int(QRandomGenerator::global()->bounded(span)));
        if (taken.contains(port))
            continue;
        taken.insert(port);
        ports.append(port);
    }
    if (ports.size() < count)
        return Result<QList<quint16>>::failure(
            QStringLiteral("no free loopback port for the engine"));
    return ports;
}

qint64 EngineProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

Result<> EngineProcess::start(const QByteArray &config)
{
    stop();
    const QString engine = program();
    if (engine.isEmpty())
        return Result<>::failure(QStringLiteral("the engine program v2ray is not installed"));

    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The engine dies with the core, however the core ends.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QProcess *process = m_process;
    connect(process, &QProcess::readyRead, this, &EngineProcess::readOutput);
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != m_process)
            return;
        readOutput();
        const QString why = QStringLiteral("the engine ended: ") +
                            (m_recent + QStringList{QString::fromUtf8(m_output).trimmed()})
                                .join(QLatin1Char(' '))
                                .trimmed();
        m_process->deleteLater();
        m_process = nullptr;
        m_ready = false;
        m_startLimit.stop();
        emit failed(why);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (process != m_process || e != QProcess::FailedToStart)
            return;
        const QString why = QStringLiteral("the engine did not start: ") + process->errorString();
        m_process->deleteLater();
        m_process = nullptr;
        m_startLimit.stop();
        emit failed(why);
    });
    m_ready = false;
    m_output.clear();
    m_recent.clear();
    process->start(engine, {QStringLiteral("-config"), QStringLiteral("stdin:")});
    process->write(config);
    process->closeWriteChannel();
    m_startLimit.start();
    return {};
}

void EngineProcess::stop()
{
    m_startLimit.stop();
    m_ready = false;
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    delete process;
}

void EngineProcess::readOutput()
{
    if (!m_process)
        return;
    m_output.append(m_process->readAll());
    qsizetype end;
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_output.left(end)).trimmed();
        m_output.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        m_recent.append(line);
        if (m_recent.size() > 3)
            m_recent.removeFirst();
        emit logLine(line);
        // The engine says it started once every inbound listens.
        if (!m_ready && line.contains(QLatin1String("V2Ray")) &&
            line.endsWith(QLatin1String(" started"))) {
            m_ready = true;
            m_startLimit.stop();
            emit ready();
        }
    }
}

} // namespace talvcore
