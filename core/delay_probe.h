#pragma once

#include "proxy_connection.h"

#include <QObject>
#include <QString>

#include <functional>

namespace talvcore {

// Times one HTTP request to a test address, straight or through a node's SOCKS inbound: the
// milliseconds until the answer's head arrived, or -1 when none came in time.
class DelayProbe final
{
public:
    // `via`: direct or a SOCKS server. `done` runs once, while `context` lives.
    static void measure(const QString &url, const ForwardTarget &via, int timeoutMs,
                        QObject *context, std::function<void(int)> done);
};

} // namespace talvcore
