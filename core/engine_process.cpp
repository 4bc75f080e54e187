#include "engine_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace talvcore {

namespace {

constexpr int probeIntervalMs = 20;
constexpr int probeLimit = 500; // 10 s

} // namespace

EngineProcess::EngineProcess(QObject *parent) : QObject(parent)
{
    m_probeTimer.setInterval(probeIntervalMs);
    connect(&m_probeTimer, &QTimer::timeout, this, &EngineProcess::probe);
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

QList<quint16> EngineProcess::freePorts(int count)
{
    // All held open at once so that no port is handed out twice.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports.append(server->serverPort());
        servers.push_back(std::move(server));
    }
    return ports;
}

qint64 EngineProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool EngineProcess::start(const QJsonObject &config, const QList<quint16> &ports, QString *error)
{
    stop();
    const QString engine = program();
    if (engine.isEmpty()) {
        *error = QStringLiteral("the engine program v2ray is not installed");
        return false;
    }
    const QString path = m_folder.filePath(QStringLiteral("engine.json"));
    QFile file(path);
    if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(config).toJson(QJsonDocument::Compact)) < 0) {
        *error = QStringLiteral("cannot write the engine's configuration");
        return false;
    }
    file.close();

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
        m_probeTimer.stop();
        emit failed(why);
    });
    m_ports = ports;
    m_waiting = ports;
    m_probes = 0;
    m_output.clear();
    m_recent.clear();
    process->start(engine, {QStringLiteral("-config"), path});
    if (ports.isEmpty()) {
        m_ready = true;
        emit ready();
    } else {
        m_probeTimer.start();
    }
    return true;
}

void EngineProcess::stop()
{
    m_probeTimer.stop();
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

void EngineProcess::probe()
{
    if (!m_process)
        return;
    if (++m_probes > probeLimit) {
        m_probeTimer.stop();
        emit failed(QStringLiteral("the engine did not open its ports"));
        return;
    }
    // Each pass tries the first port that has not answered; the engine opens them quickly.
    while (!m_waiting.isEmpty()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_waiting.first());
        if (!socket.waitForConnected(50))
            return;
        socket.abort();
        m_waiting.removeFirst();
    }
    m_probeTimer.stop();
    m_ready = true;
    emit ready();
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
    }
}

} // namespace talvcore
