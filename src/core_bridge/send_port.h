#pragma once

#include <QMetaType>
#include <QVariant>

namespace talv {

// The number of a port, as handed to another worker or to native code: what may be posted to
// it. A message is a QVariant holding a QString or a SendPort.
struct SendPort final
{
    qint64 id = 0;

    // Delivers `message` to the port's worker; false when the port is closed or unknown.
    bool send(const QVariant &message) const;

    friend bool operator==(const SendPort &, const SendPort &) = default;
};

} // namespace talv

Q_DECLARE_METATYPE(talv::SendPort)
