#include "core_bridge/receive_port.h"

#include "core_bridge/port_registry.h"

namespace talv {

ReceivePort::ReceivePort(QObject *parent) : QObject(parent), m_id(PortRegistry::open(this)) {}

ReceivePort::~ReceivePort()
{
    close();
}

void ReceivePort::close()
{
    if (m_closed)
        return;
    m_closed = true;
    PortRegistry::close(m_id);
}

void ReceivePort::deliver(const QVariant &message)
{
    if (!m_closed)
        emit received(message);
}

} // namespace talv
