#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace talv {

class SessionEvents;

// The channel "window_ext": the desktop host's calls about the window's place in the system. The
// system calls "taskbarCreated" when the taskbar was made again (the tray icon must be added
// again) and "shouldTerminate" when it asks the application to end (the session ends, or on Linux
// SIGTERM, SIGINT or SIGHUP). Each call is handed to the listeners in the order they connected and
// answered at once, without waiting for their reactions.
class WindowExtManager final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *channelName = "window_ext";

    explicit WindowExtManager(QObject *parent = nullptr);
    ~WindowExtManager() override;

    // Starts taking the system's calls (its session-end and taskbar events); until then only
    // handleCall brings calls.
    void watchSystem();

    // One incoming call; any method other than the two is ignored. "shouldTerminate" with no
    // listener yet ends the process at once.
    void handleCall(const QString &method);

signals:
    void taskbarCreated();
    void shouldTerminate();

private:
    std::unique_ptr<SessionEvents> m_events;
};

} // namespace talv
