#include "core_bridge/port_registry.h"

#include "core_bridge/receive_port.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>

namespace talv {

namespace {

struct Ports
{
    QMutex mutex;
    qint64 lastId = 0;
    QHash<qint64, ReceivePort *> open;
    QHash<QString, qint64> names;
};

Ports &ports()
{
    static Ports instance;
    return instance;
}

bool postNativeText(int64_t port, const char *text)
{
    if (text == nullptr)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text, qstrlen(text)));
    if (decoder.hasError())
        return false;
    return PortRegistry::post(port, decoded);
}

const TalvNativeMessageApi nativeTable{TALV_NATIVE_MESSAGE_API_VERSION, &postNativeText};

} // namespace

bool PortRegistry::post(qint64 id, const QVariant &message)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    ReceivePort *port = p.open.value(id);
    if (port == nullptr)
        return false;
    // The port cannot be destroyed while the lock is held (its destructor closes it first), and
    // a queued call still pending when it is destroyed is dropped with it.
    QMetaObject::invokeMethod(
        port, [port, message] { port->deliver(message); }, Qt::QueuedConnection);
    return true;
}

bool PortRegistry::registerPortWithName(qint64 id, const QString &name)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    if (p.names.contains(name))
        return false;
    p.names.insert(name, id);
    return true;
}

std::optional<qint64> PortRegistry::lookupPortByName(const QString &name)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    const auto found = p.names.constFind(name);
    if (found == p.names.constEnd())
        return std::nullopt;
    return *found;
}

bool PortRegistry::removePortNameMapping(const QString &name)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    return p.names.remove(name) > 0;
}

const TalvNativeMessageApi *PortRegistry::nativeApi()
{
    return &nativeTable;
}

qint64 PortRegistry::open(ReceivePort *port)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    const qint64 id = ++p.lastId;
    p.open.insert(id, port);
    return id;
}

void PortRegistry::close(qint64 id)
{
    Ports &p = ports();
    const QMutexLocker lock(&p.mutex);
    p.open.remove(id);
}

} // namespace talv
