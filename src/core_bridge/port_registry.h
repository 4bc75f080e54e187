#pragma once

#include "core_bridge/native_message_api.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace talv {

class ReceivePort;

// The process's ports: numbers handed out to ReceivePorts, the posting of messages to them from
// any thread (native code included, through nativeApi()), and the names under which a worker
// publishes a port for the others to find.
class PortRegistry final
{
public:
    PortRegistry() = delete;

    // Delivers `message` to the port `id`; false when it is closed or was never opened.
    static bool post(qint64 id, const QVariant &message);

    // Publishes `id` under `name`; false when the name is taken already.
    static bool registerPortWithName(qint64 id, const QString &name);
    // The port published under `name`; none when there is none.
    [[nodiscard]] static std::optional<qint64> lookupPortByName(const QString &name);
    // Withdraws the name; false when it named no port.
    static bool removePortNameMapping(const QString &name);

    // The table handed to native libraries; valid for the whole run.
    [[nodiscard]] static const TalvNativeMessageApi *nativeApi();

private:
    friend class ReceivePort;
    static qint64 open(ReceivePort *port);
    static void close(qint64 id);
};

} // namespace talv
