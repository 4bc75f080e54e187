#include "support/service_peer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

namespace talv::test {

ServicePeer::ServicePeer(const QStringList &arguments) : m_process(std::make_unique<QProcess>())
{
#ifdef TALV_SERVICE_PEER
    m_process->setProgram(QStringLiteral(TALV_SERVICE_PEER));
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start();
    if (!m_process->waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    QByteArray seen;
    while (!deadline.hasExpired() && seen.count('\n') < 2) {
        if (!m_process->waitForReadyRead(int(deadline.remainingTime())))
            break;
        seen += m_process->readAllStandardOutput();
    }
    for (const QByteArray &line : seen.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "ACCOUNT") {
            m_demoEmail = QString::fromUtf8(parts[1]);
            m_demoPassword = QString::fromUtf8(parts[2]);
        }
        if (parts.size() != 2)
            continue;
        if (parts[0] == "PORT")
            m_port = quint16(parts[1].toUInt());
        else if (parts[0] == "BLACKHOLE")
            m_blackHole = quint16(parts[1].toUInt());
    }
#endif
}

ServicePeer::~ServicePeer()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString ServicePeer::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString ServicePeer::apiBaseUrl() const
{
    return origin() + QStringLiteral("/api/v1");
}

QJsonObject ServicePeer::request(const QByteArray &method, const QString &path,
                                 const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray message = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                         "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(message);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    qsizetype bodyStart = -1;
    qsizetype length = -1;
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
        if (bodyStart < 0) {
            bodyStart = answer.indexOf("\r\n\r\n");
            if (bodyStart >= 0) {
                bodyStart += 4;
                for (const QByteArray &line : answer.left(bodyStart).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
            }
        }
        if (bodyStart >= 0 && length >= 0 && answer.size() - bodyStart >= length)
            break;
    }
    if (bodyStart < 0)
        return {};
    return QJsonDocument::fromJson(answer.mid(bodyStart)).object();
}

QJsonObject ServicePeer::control(const QString &what, const QJsonObject &body)
{
    return request("POST", QStringLiteral("/_peer/") + what,
                   QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QJsonObject ServicePeer::read(const QString &what)
{
    return request("GET", QStringLiteral("/_peer/") + what);
}

void ServicePeer::token(const QString &token, const QString &email, bool expired, bool refresh)
{
    control(QStringLiteral("token"),
            QJsonObject{{QStringLiteral("token"), token},
                        {QStringLiteral("email"), email},
                        {QStringLiteral("expired"), expired},
                        {QStringLiteral("kind"),
                         refresh ? QStringLiteral("refresh") : QStringLiteral("access")}});
}

QList<QJsonObject> ServicePeer::journal()
{
    QList<QJsonObject> entries;
    for (const QJsonValue &value :
         read(QStringLiteral("journal")).value(QStringLiteral("requests")).toArray())
        entries.append(value.toObject());
    return entries;
}

QList<QJsonObject> ServicePeer::journalFor(const QString &path)
{
    QList<QJsonObject> entries = journal();
    entries.removeIf(
        [&](const QJsonObject &e) { return e.value(QStringLiteral("path")).toString() != path; });
    return entries;
}

QString journalHeader(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &pair : entry.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray item = pair.toArray();
        if (item.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return item.at(1).toString();
    }
    return {};
}

} // namespace talv::test
