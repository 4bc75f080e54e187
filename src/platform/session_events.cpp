#include "platform/session_events.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace talv {

namespace {

constexpr std::array<int, 3> watchedSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the signal handler writes the signal's number into.
int g_signalPipe = -1;

void onSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    if (g_signalPipe >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
    }
    errno = saved;
}

std::string signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(number);
    }
}

// The signals are turned into reads on a pipe that the event loop watches, so the handler runs
// as an ordinary event of the loop.
class SignalSessionEvents final : public SessionEvents
{
public:
    explicit SignalSessionEvents(Handlers handlers) : m_handlers(std::move(handlers))
    {
        if (::pipe2(m_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        g_signalPipe = m_pipe[1];
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : watchedSignals)
            ::sigaction(number, &action, nullptr);
    }

    ~SignalSessionEvents() override
    {
        if (m_pipe[0] < 0)
            return;
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int number : watchedSignals)
            ::sigaction(number, &action, nullptr);
        g_signalPipe = -1;
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

private:
    void drain()
    {
        char byte = 0;
        while (::read(m_pipe[0], &byte, 1) == 1) {
            if (m_handlers.shouldTerminate)
                m_handlers.shouldTerminate(signalName(static_cast<unsigned char>(byte)));
        }
    }

    Handlers m_handlers;
    std::array<int, 2> m_pipe{-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<SessionEvents> SessionEvents::create(Handlers handlers)
{
    return std::make_unique<SignalSessionEvents>(std::move(handlers));
}

} // namespace talv
