#include "engine_process.h"

#include <QSet>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvcore {

namespace {

// How long the engine may take to bind its inbounds; thousands of nodes take a few seconds.
constexpr int startLimitMs = 30000;

// A loopback port that the system calls free now; 0 when it gives none.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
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
    // One at a time, without holding them: thousands of open sockets would pass the descriptor
    // limit. A port the system hands out twice is asked for again.
    QSet<quint16> seen;
    QList<quint16> ports;
    for (int attempts = 0; ports.size() < count && attempts < count * 4 + 100; ++attempts) {
        const quint16 port = freePort();
        if (port == 0)
            break;
        if (port == excluded || seen.contains(port))
            continue;
        seen.insert(port);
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
