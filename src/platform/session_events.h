#pragma once

// What the system tells a running desktop client about the end of its session and about its
// taskbar: the system asks the application to end (Linux: SIGTERM, SIGINT or SIGHUP; Windows: the
// session ends, or the console is closed or interrupted), and the Windows taskbar was made again
// (its tray icons are gone). Written without Qt so the Windows implementation builds on its own.

#include <functional>
#include <memory>
#include <string>

namespace talv {

class SessionEvents
{
public:
    struct Handlers
    {
        // The system asks the application to end; `reason` names what asked ("SIGTERM",
        // "session end", "console close"...). Linux calls it on the thread that made the
        // watcher, from its event loop; Windows on a thread of its own, and holds the end of the
        // session back until the process has ended (at most a few seconds).
        std::function<void(const std::string &reason)> shouldTerminate;
        // Windows only: the taskbar was made again. Called on a thread of its own.
        std::function<void()> taskbarCreated;
    };

    virtual ~SessionEvents() = default;

    // Starts watching; watching ends when the object is destroyed. One watcher per process.
    static std::unique_ptr<SessionEvents> create(Handlers handlers);
};

} // namespace talv
