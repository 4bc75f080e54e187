#include "platform/hot_keys.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace talv {

namespace {

// The X keysym of a Windows virtual-key code; none for keys without one here.
std::optional<xcb_keysym_t> keysymOf(unsigned key)
{
    if (key >= 'A' && key <= 'Z')
        return key - 'A' + 'a';
    if (key >= '0' && key <= '9')
        return key;
    if (key >= 0x70 && key <= 0x87) // F1 .. F24
        return 0xffbe + (key - 0x70);
    if (key >= 0x60 && key <= 0x69) // numeric keypad 0 .. 9
        return 0xffb0 + (key - 0x60);
    switch (key) {
    case 0x08:
        return 0xff08; // backspace
    case 0x09:
        return 0xff09; // tab
    case 0x0d:
        return 0xff0d; // return
    case 0x1b:
        return 0xff1b; // escape
    case 0x20:
        return 0x0020; // space
    case 0x21:
        return 0xff55; // page up
    case 0x22:
        return 0xff56; // page down
    case 0x23:
        return 0xff57; // end
    case 0x24:
        return 0xff50; // home
    case 0x25:
        return 0xff51; // left
    case 0x26:
        return 0xff52; // up
    case 0x27:
        return 0xff53; // right
    case 0x28:
        return 0xff54; // down
    case 0x2d:
        return 0xff63; // insert
    case 0x2e:
        return 0xffff; // delete
    default:
        return std::nullopt;
    }
}

// Hot keys where none can be had (no X11 display, a Wayland session): every add fails.
class UnavailableHotKeys final : public HotKeys
{
public:
    explicit UnavailableHotKeys(std::string reason) : m_reason(std::move(reason)) {}
    std::string unavailableReason() const override { return m_reason; }
    FacilityStatus add(unsigned, unsigned, std::function<void()>) override
    {
        return FacilityStatus::failed(m_reason);
    }
    void removeAll() override {}

private:
    std::string m_reason;
};

// Passive key grabs on the root window of an X11 display of our own connection. Each combination
// is grabbed with and without Num Lock (and Caps Lock, unless it is one of the modifiers), so the
// lock keys' states do not matter.
class X11HotKeys final : public HotKeys
{
public:
    explicit X11HotKeys(xcb_connection_t *connection) : m_connection(connection)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_notifier =
            new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this] { readEvents(false); });
    }

    ~X11HotKeys() override
    {
        removeAll();
        delete m_notifier;
        xcb_disconnect(m_connection);
    }

    std::string unavailableReason() const override { return {}; }

    FacilityStatus add(unsigned key, unsigned modifiers, std::function<void()> pressed) override
    {
        if (modifiers & fn)
            return FacilityStatus::failed("Fn cannot be a hot-key modifier here");
        const std::optional<xcb_keysym_t> keysym = keysymOf(key);
        const std::optional<xcb_keycode_t> keycode = keysym ? keycodeOf(*keysym) : std::nullopt;
        if (!keycode)
            return FacilityStatus::failed("no key with the code " + std::to_string(key) +
                                          " on this keyboard");
        uint16_t mask = 0;
        if (modifiers & shift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & capsLock)
            mask |= XCB_MOD_MASK_LOCK;
        if (modifiers & control)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & alt)
            mask |= XCB_MOD_MASK_1;
        if (modifiers & meta)
            mask |= XCB_MOD_MASK_4;
        Grab grab{*keycode, mask, std::move(pressed), {}};
        std::vector<uint16_t> variants{mask, uint16_t(mask | XCB_MOD_MASK_2)};
        if (!(mask & XCB_MOD_MASK_LOCK)) {
            variants.push_back(uint16_t(mask | XCB_MOD_MASK_LOCK));
            variants.push_back(uint16_t(mask | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        }
        std::vector<xcb_void_cookie_t> cookies;
        for (const uint16_t variant : variants)
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, variant, *keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool taken = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                taken = true;
                std::free(error);
            }
        }
        if (taken) {
            for (const uint16_t variant : variants)
                xcb_ungrab_key(m_connection, *keycode, m_root, variant);
            xcb_flush(m_connection);
            readEvents(true);
            return FacilityStatus::failed("the combination is taken by another program");
        }
        grab.variants = std::move(variants);
        m_grabs.push_back(std::move(grab));
        readEvents(true);
        return {};
    }

    void removeAll() override
    {
        for (const Grab &grab : m_grabs) {
            for (const uint16_t variant : grab.variants)
                xcb_ungrab_key(m_connection, grab.keycode, m_root, variant);
        }
        m_grabs.clear();
        xcb_flush(m_connection);
    }

private:
    struct Grab
    {
        xcb_keycode_t keycode = 0;
        uint16_t mask = 0;
        std::function<void()> pressed;
        std::vector<uint16_t> variants;
    };

    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const xcb_keycode_t first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, first, uint8_t(count)), nullptr);
        if (!mapping)
            return std::nullopt;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        std::optional<xcb_keycode_t> found;
        for (int code = 0; code < count && !found; ++code) {
            for (int column = 0; column < perCode && column < 2; ++column) {
                if (syms[code * perCode + column] == keysym) {
                    found = xcb_keycode_t(first + code);
                    break;
                }
            }
        }
        std::free(mapping);
        return found;
    }

    // Handles the events waiting on the connection; `queuedOnly` takes only those already read.
    void readEvents(bool queuedOnly)
    {
        while (xcb_generic_event_t *event = queuedOnly ? xcb_poll_for_queued_event(m_connection)
                                                       : xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
                const uint16_t state = press->state & ~uint16_t(XCB_MOD_MASK_2);
                for (const Grab &grab : m_grabs) {
                    const uint16_t relevant = (grab.mask & XCB_MOD_MASK_LOCK)
                                                  ? state
                                                  : uint16_t(state & ~XCB_MOD_MASK_LOCK);
                    if (grab.keycode == press->detail && (relevant & 0xff) == grab.mask) {
                        // A copy: the call may replace the grabs.
                        const std::function<void()> pressed = grab.pressed;
                        if (pressed)
                            pressed();
                        break;
                    }
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<Grab> m_grabs;
};

} // namespace

std::unique_ptr<HotKeys> HotKeys::create()
{
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    if (session == "wayland" ||
        (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("DISPLAY")))
        return std::make_unique<UnavailableHotKeys>(
            "a Wayland session gives programs no system-wide hot keys");
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return std::make_unique<UnavailableHotKeys>("no X11 display (DISPLAY is not set)");
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::make_unique<UnavailableHotKeys>("the X11 display cannot be opened");
    }
    return std::make_unique<X11HotKeys>(connection);
}

} // namespace talv
