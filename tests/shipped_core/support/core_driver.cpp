#include "core_driver.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace talv::test {

CoreDriver::CoreDriver()
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_mixedPort = quietLoopbackPort();
}

CoreDriver::~CoreDriver()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CoreDriver::start()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    m_process.start(QStringLiteral(TALV_SHIPPED_CORE), {QString::number(m_server.serverPort())});
    if (!QTest::qWaitFor([this] { return m_server.hasPendingConnections(); }, 10000))
        return false;
    m_socket = m_server.nextPendingConnection();
    QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { readLines(); });
    return true;
}

void CoreDriver::readLines()
{
    m_input.append(m_socket->readAll());
    qsizetype end;
    while ((end = m_input.indexOf('\n')) >= 0) {
        const QJsonObject line = QJsonDocument::fromJson(m_input.left(end)).object();
        m_input.remove(0, end + 1);
        if (line.value("method").toString() == QLatin1String("message"))
            m_pushed.append(line.value("data").toString());
        else
            m_replies.append(line);
    }
}

QJsonValue CoreDriver::call(const QString &method, const QJsonValue &data, int timeoutMs)
{
    if (!m_socket)
        return QJsonValue::Undefined;
    return reply(send(method, data), timeoutMs);
}

QString CoreDriver::send(const QString &method, const QJsonValue &data)
{
    const QString id = method + '#' + QString::number(++m_nextId);
    if (!m_socket)
        return id;
    const QJsonObject request{
        {"method", method}, {"data", data}, {"default-value", QJsonValue::Null}, {"id", id}};
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    return id;
}

QJsonValue CoreDriver::reply(const QString &id, int timeoutMs)
{
    QJsonValue result = QJsonValue::Undefined;
    const bool answered = QTest::qWaitFor(
        [&] {
            for (qsizetype i = 0; i < m_replies.size(); ++i) {
                if (m_replies[i].value("id").toString() == id) {
                    result = m_replies.takeAt(i).value("data");
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return answered ? result : QJsonValue(QJsonValue::Undefined);
}

QString CoreDriver::load(const QByteArray &yaml, const QString &mode)
{
    return reply(beginLoad(yaml, mode), 3000).toString(QStringLiteral("no answer"));
}

QString CoreDriver::beginLoad(const QByteArray &yaml, const QString &mode)
{
    QDir(m_home.path()).mkpath(QStringLiteral("profiles"));
    QFile file(m_home.filePath(QStringLiteral("profiles/1.yaml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(yaml) < 0)
        return {};
    file.close();
    call(QStringLiteral("initClash"), m_home.path());
    const QJsonObject params{{"profile-id", "1"},
                             {"config", QJsonObject{{"mixed-port", m_mixedPort}, {"mode", mode}}},
                             {"params", QJsonObject{{"selected-map", QJsonObject{}}}}};
    return send(QStringLiteral("updateConfig"),
                QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

QStringList CoreDriver::pushed()
{
    QTest::qWait(0);
    return m_pushed;
}

} // namespace talv::test
