#pragma once

#include "base/done.h"

#include <QString>

namespace talv {

// Something that can run the core for the client in place of a child process (a privileged
// helper). CoreService asks it first and starts a child only when it declines. Callbacks are
// called on the client's thread, at most once each, and may be called after a delay.
class CoreHost
{
public:
    virtual ~CoreHost() = default;

    // Asks the host to run `program` with the port as its one argument; succeeds when it runs
    // it, fails with the reason when it cannot or will not.
    virtual void startCore(const QString &program, quint16 port, Done<> done) = 0;
    // Asks the host to stop the core it runs; `done` when the ask has ended, failed when the host
    // did not confirm the stop (the core may be gone all the same).
    virtual void stopCore(Done<> done) = 0;
};

} // namespace talv
