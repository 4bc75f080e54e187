#pragma once

#include "core_bridge/send_port.h"

#include <QObject>
#include <QVariant>

namespace talv {

// A port of the worker that creates it: messages posted to its number, from any thread, arrive
// one by one as `received` on the thread this object lives in. Closing it (or destroying it)
// refuses later posts and drops what has not been handled yet.
class ReceivePort final : public QObject
{
    Q_OBJECT

public:
    explicit ReceivePort(QObject *parent = nullptr);
    ~ReceivePort() override;

    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] SendPort sendPort() const { return SendPort{m_id}; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    void close();

signals:
    void received(const QVariant &message);

private:
    friend class PortRegistry;
    void deliver(const QVariant &message);

    qint64 m_id = 0;
    bool m_closed = false;
};

} // namespace talv
