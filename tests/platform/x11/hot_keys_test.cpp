// System-wide hot keys on a real X server: a grabbed combination reaches the program when the key
// is pressed (through the server's test extension, as a keyboard would), a combination held by
// another client is refused, and unregistered keys stay quiet.

#include "control/desktop_shell.h"
#include "platform/hot_keys.h"
#include "records/config.h"
#include "shell/hot_key_binding_manager.h"

#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace talv;

namespace {

// A second X client that presses keys through XTEST.
class Keyboard final
{
public:
    Keyboard() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~Keyboard() { xcb_disconnect(m_connection); }

    [[nodiscard]] xcb_connection_t *connection() const { return m_connection; }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *mapping = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t found = 0;
        for (int code = 0; code < count && !found; ++code) {
            if (syms[code * mapping->keysyms_per_keycode] == keysym)
                found = xcb_keycode_t(setup->min_keycode + code);
        }
        std::free(mapping);
        return found;
    }

    // Presses the keys in order and releases them in reverse.
    void press(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t keysym : keysyms)
            codes.push_back(keycodeOf(keysym));
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection;
};

constexpr xcb_keysym_t controlKey = 0xffe3;
constexpr xcb_keysym_t altKey = 0xffe9;
constexpr xcb_keysym_t shiftKey = 0xffe1;

class X11HotKeysTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qgetenv("TALV_XVFB") != "running")
            GTEST_SKIP() << "no X server of our own (xvfb-run is missing)";
    }
};

TEST_F(X11HotKeysTest, AGrabbedCombinationReachesTheProgramAndOnlyIt)
{
    std::unique_ptr<HotKeys> hotKeys = HotKeys::create();
    ASSERT_EQ(hotKeys->unavailableReason(), "");
    int views = 0;
    int starts = 0;
    ASSERT_TRUE(hotKeys->add('K', HotKeys::control | HotKeys::alt, [&] { ++views; }).ok);
    ASSERT_TRUE(hotKeys->add(0x70 /* F1 */, HotKeys::shift, [&] { ++starts; }).ok);

    Keyboard keyboard;
    keyboard.press({controlKey, altKey, 'k'});
    EXPECT_TRUE(QTest::qWaitFor([&] { return views == 1; }, 3000));
    keyboard.press({shiftKey, 0xffbe /* F1 */});
    EXPECT_TRUE(QTest::qWaitFor([&] { return starts == 1; }, 3000));
    // The key without its modifiers, or with others, is not the hot key.
    keyboard.press({'k'});
    keyboard.press({controlKey, 'k'});
    keyboard.press({controlKey, shiftKey, 0xffbe});
    // Time for the presses to arrive: none of them fires (a check that nothing happens).
    QTest::qWait(200);
    EXPECT_EQ(views, 1);
    EXPECT_EQ(starts, 1);

    hotKeys->removeAll();
    keyboard.press({controlKey, altKey, 'k'});
    // Time for the press to arrive: it fires nothing any more.
    QTest::qWait(200);
    EXPECT_EQ(views, 1);
}

TEST_F(X11HotKeysTest, ACombinationHeldElsewhereOrAnUnknownKeyIsRefused)
{
    std::unique_ptr<HotKeys> first = HotKeys::create();
    std::unique_ptr<HotKeys> second = HotKeys::create();
    const FacilityStatus held = first->add('J', HotKeys::control | HotKeys::shift, [] {});
    ASSERT_TRUE(held.ok) << held.error;
    const FacilityStatus taken = second->add('J', HotKeys::control | HotKeys::shift, [] {});
    EXPECT_FALSE(taken.ok);
    EXPECT_NE(taken.error.find("taken"), std::string::npos) << taken.error;

    EXPECT_FALSE(second->add(0xff /* no such key */, HotKeys::control, [] {}).ok);
    EXPECT_FALSE(second->add('J', HotKeys::fn | HotKeys::control, [] {}).ok);

    // Released by its holder, the combination can be had.
    first.reset();
    EXPECT_TRUE(second->add('J', HotKeys::control | HotKeys::shift, [] {}).ok);
}

// The window as the hot key `view` toggles it.
class VisibilityShell final : public DesktopShell
{
public:
    void show() override { visible = true; }
    void hideToTray() override { visible = false; }
    void toggleVisibility() override { visible ? hideToTray() : show(); }
    void updateTrayMenu(LiveState &, AppState &, bool) override {}
    void exit() override {}
    bool visible = true;
};

HotKeyAction binding(HotAction action, std::optional<qint64> key,
                     OrderedSet<KeyboardModifier> modifiers)
{
    HotKeyAction made;
    made.action = action;
    made.key = key;
    made.modifiers = std::move(modifiers);
    return made;
}

TEST_F(X11HotKeysTest, TheBindingsOfTheSettingsBecomeHotKeysAndFollowTheirChanges)
{
    auto shell = std::make_shared<VisibilityShell>();
    DesktopShell::install(shell);
    Config config;
    config.setHotKeyActions(QList<HotKeyAction>{
        binding(HotAction::view, 'V', {KeyboardModifier::control, KeyboardModifier::alt}),
        binding(HotAction::start, 'S', {}),                              // no modifier
        binding(HotAction::mode, std::nullopt, {KeyboardModifier::alt}), // no key
    });
    HotKeyBindingManager manager(config, HotKeys::create());
    ASSERT_EQ(manager.registered().size(), 1);
    EXPECT_EQ(manager.registered().first().action, HotAction::view);

    // The hot key of `view` hides the visible window, and shows it again.
    Keyboard keyboard;
    keyboard.press({controlKey, altKey, 'v'});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->visible; }, 3000));
    keyboard.press({controlKey, altKey, 'v'});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->visible; }, 3000));

    // A new list replaces every hot key: the old combination is free again.
    config.setHotKeyActions(QList<HotKeyAction>{
        binding(HotAction::view, 'W', {KeyboardModifier::shift, KeyboardModifier::control})});
    ASSERT_EQ(manager.registered().size(), 1);
    keyboard.press({controlKey, altKey, 'v'});
    // Time for the press to arrive: the old combination does nothing.
    QTest::qWait(200);
    EXPECT_TRUE(shell->visible);
    std::unique_ptr<HotKeys> other = HotKeys::create();
    EXPECT_TRUE(other->add('V', HotKeys::control | HotKeys::alt, [] {}).ok);
    keyboard.press({shiftKey, controlKey, 'w'});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->visible; }, 3000));

    // A combination another program holds is left out; the others still register.
    config.setHotKeyActions(QList<HotKeyAction>{
        binding(HotAction::view, 'V', {KeyboardModifier::control, KeyboardModifier::alt}),
        binding(HotAction::view, 'W', {KeyboardModifier::shift, KeyboardModifier::control}),
    });
    ASSERT_EQ(manager.registered().size(), 1);
    EXPECT_EQ(manager.registered().first().key, std::optional<qint64>('W'));
    DesktopShell::install(nullptr);
}

TEST(HotKeysWithoutX11Test, NoDisplayIsAReasonNotACrash)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    std::unique_ptr<HotKeys> hotKeys = HotKeys::create();
    EXPECT_NE(hotKeys->unavailableReason(), "");
    EXPECT_FALSE(hotKeys->add('K', HotKeys::control, [] {}).ok);
    hotKeys->removeAll();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

} // namespace
