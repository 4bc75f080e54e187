#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

namespace talv::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

quint16 quietLoopbackPort()
{
    int below = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const int first = range.readAll().simplified().split(' ').value(0).toInt();
        if (first > 2048)
            below = first;
    }
    const int lowest = below > 12000 ? 10000 : 1024;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port =
            quint16(lowest + int(QRandomGenerator::global()->bounded(below - lowest)));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TALV_SOURCE_DIR "/") + relative;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QList<QByteArray> readLines(const QString &path)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : readFile(path).split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

QList<QJsonObject> coreRequests(const QString &journal)
{
    QList<QJsonObject> requests;
    for (const QByteArray &line : readLines(journal)) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains(QStringLiteral("line")))
            requests.append(
                QJsonDocument::fromJson(entry.value(QStringLiteral("line")).toString().toUtf8())
                    .object());
    }
    return requests;
}

QStringList coreProxyChanges(const QString &journal)
{
    QStringList changes;
    for (const QJsonObject &request : coreRequests(journal)) {
        if (request.value(QStringLiteral("method")).toString() != QLatin1String("changeProxy"))
            continue;
        const QJsonObject data =
            QJsonDocument::fromJson(request.value(QStringLiteral("data")).toString().toUtf8())
                .object();
        changes << data.value(QStringLiteral("group-name")).toString() + QLatin1Char('/') +
                       data.value(QStringLiteral("proxy-name")).toString();
    }
    return changes;
}

bool soon(const std::function<bool()> &condition, int milliseconds)
{
    return QTest::qWaitFor(condition, milliseconds);
}

} // namespace talv::test
