#include "platform/session_events.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace talv;

namespace {

template <typename Condition> bool waitFor(Condition condition, DWORD ms = 5000)
{
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

TEST(SessionEventsWinTest, TheSessionsEndAndANewTaskbarReachTheHandlers)
{
    std::atomic<int> terminations{0};
    std::atomic<int> taskbars{0};
    std::string reason;
    SessionEvents::Handlers handlers;
    handlers.shouldTerminate = [&](const std::string &why) {
        reason = why;
        ++terminations;
    };
    handlers.taskbarCreated = [&] { ++taskbars; };
    auto events = SessionEvents::create(handlers);

    HWND window = FindWindowW(L"TalveroSessionEvents", nullptr);
    ASSERT_NE(window, nullptr);
    // The session may end: the window agrees.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    // A session end that was called off asks nothing.
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(terminations.load(), 0);

    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(taskbars.load(), 1);

    // The session ends: the handler is asked once, and the window holds the end back until the
    // watcher is gone.
    PostMessageW(window, WM_ENDSESSION, TRUE, 0);
    ASSERT_TRUE(waitFor([&] { return terminations.load() == 1; }));
    EXPECT_EQ(reason, "session end");
    events.reset();
    EXPECT_EQ(terminations.load(), 1);
}

} // namespace
