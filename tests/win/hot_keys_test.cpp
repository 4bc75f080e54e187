// System-wide hot keys with RegisterHotKey: a registered combination reaches the program when
// the keys are pressed (SendInput, as a keyboard would), a combination held elsewhere is refused.

#include "platform/hot_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace talv;

namespace {

void press(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool waitFor(const std::function<bool()> &done)
{
    for (int i = 0; i < 300; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(HotKeysWinTest, ARegisteredCombinationIsHeardAndHeldUntilRemoved)
{
    auto hotKeys = HotKeys::create();
    ASSERT_EQ(hotKeys->unavailableReason(), "");
    std::atomic<int> presses{0};
    ASSERT_TRUE(hotKeys->add('K', HotKeys::control | HotKeys::alt, [&] { ++presses; }).ok);

    // Held by this program: another registration of the same combination is refused.
    auto other = HotKeys::create();
    const FacilityStatus taken = other->add('K', HotKeys::control | HotKeys::alt, [] {});
    EXPECT_FALSE(taken.ok);
    EXPECT_FALSE(taken.error.empty());
    // Modifiers the system has no flag for are refused, not dropped.
    EXPECT_FALSE(other->add('L', HotKeys::capsLock | HotKeys::control, [] {}).ok);
    EXPECT_FALSE(other->add('L', HotKeys::fn | HotKeys::control, [] {}).ok);

    press({VK_CONTROL, VK_MENU, 'K'});
    EXPECT_TRUE(waitFor([&] { return presses == 1; })) << presses;

    hotKeys->removeAll();
    EXPECT_TRUE(other->add('K', HotKeys::control | HotKeys::alt, [] {}).ok);
}

} // namespace
