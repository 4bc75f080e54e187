#pragma once

#include <QString>

#include <functional>

namespace talv {

// Something that can run the core for the client in place of a child process (a privileged
// helper). CoreService asks it first and starts a child only when it declines. Callbacks are
// called on the client's thread, at most once each, and may be called after a delay.
class CoreHost
{
public:
    virtual ~CoreHost() = default;

    // Asks the host to run `program` with the port as its one argument; `done(true)` when it
    // runs it, `done(false)` when it cannot or will not.
    virtual void startCore(const QString &program, quint16 port,
                           std::function<void(bool started)> done) = 0;
    // Asks the host to stop the core it runs; `done` when the ask has ended, whatever its answer.
    virtual void stopCore(std::function<void()> done) = 0;
};

} // namespace talv
