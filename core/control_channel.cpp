/*
 * Cuts the bytes that arrive on a local TCP socket into lines, emits each as a decoded request,
 * and writes replies and pushes as lines of compact JSON. readLines() fills the queue of whole
 * lines and takeLines() empties it. While a line of 256 KiB or more is on the decoder thread the
 * queue stands still, which keeps the order.
 */
#include "control_channel.h"

#include "request_decoder.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace talvcore {

namespace {

// Lines at least this long are decoded off the event loop: decoding one takes a while.
constexpr qsizetype longLine = 256 * 1024;

} // namespace

ControlChannel::ControlChannel(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &ControlChannel::readLines);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ControlChannel::closed);
    m_decoder.setMaxThreadCount(1);
}

bool ControlChannel::open(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(5000);
}

void ControlChannel::reply(const QString &method, const QString &id, const QJsonValue &data)
{
    QJsonObject line{{QStringLiteral("method"), method}, {QStringLiteral("data"), data}};
    if (!id.isEmpty())
        line.insert(QStringLiteral("id"), id);
    // Compact JSON escapes line breaks inside strings, so the one added here is the only one in
    // the line.
    m_socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void ControlChannel::push(const QString &type, const QJsonValue &data)
{
    const QJsonObject message{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}};
    reply(QStringLiteral("message"), {},
          QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ControlChannel::flush()
{
    // Each round waits at most 500 ms, and one that writes nothing ends the loop.
    while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(500)) {
    }
}

void ControlChannel::readLines()
{
    // A long line (a whole profile) comes in many reads: each is searched once for its end.
    qsizetype from = m_input.size();
    m_input.append(m_socket.readAll());
    qsizetype start = 0;
    qsizetype end;
    // With "ab" kept from before, reading "c", a line break and "d" starts the search at index 2,
    // finds the break at 3, queues "abc" and keeps "d".
    while ((end = m_input.indexOf('\n', from)) >= 0) {
        m_lines.append(m_input.sliced(start, end - start));
        start = end + 1;
        from = start;
    }
    if (start > 0)
        m_input.remove(0, start);
    takeLines();
}

void ControlChannel::takeLines()
{
    while (!m_decoding && !m_lines.isEmpty()) {
        const QByteArray line = m_lines.takeFirst();
        if (line.size() < longLine) {
            emitRequest(line);
            continue;
        }
        m_decoding = true;
        m_decoder.start([this, line] {
            Request decoded = RequestDecoder::decode(line);
            QMetaObject::invokeMethod(
                this,
                [this, decoded = std::move(decoded)] {
                    // Back on the channel's own thread; the flag must fall before takeLines(),
                    // which would otherwise return at once.
                    m_decoding = false;
                    if (!decoded.method.isEmpty())
                        emit request(decoded.method, decoded.id, decoded.data);
                    takeLines();
                },
                Qt::QueuedConnection);
        });
    }
}

void ControlChannel::emitRequest(const QByteArray &line)
{
    const Request decoded = RequestDecoder::decode(line);
    // A line that yields no method is dropped without a reply.
    if (!decoded.method.isEmpty())
        emit request(decoded.method, decoded.id, decoded.data);
}

} // namespace talvcore
