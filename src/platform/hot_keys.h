#pragma once

// System-wide hot keys: a key with modifiers that reaches this program whichever program has the
// focus. Written without Qt so the Windows implementation builds on its own.

#include "platform/facility_status.h"

#include <functional>
#include <memory>
#include <string>

namespace talv {

class HotKeys
{
public:
    // Modifier flags, combined with |.
    enum Modifier : unsigned {
        alt = 1u << 0,
        capsLock = 1u << 1,
        control = 1u << 2,
        fn = 1u << 3,
        meta = 1u << 4,
        shift = 1u << 5,
    };

    virtual ~HotKeys() = default;

    // Empty when hot keys work here; otherwise why they do not (every add then fails).
    [[nodiscard]] virtual std::string unavailableReason() const = 0;

    // Registers `key` (a Windows virtual-key code: letters and digits are their upper-case ASCII
    // codes, F1 is 0x70) with `modifiers`; `pressed` runs on each key press, on the thread that
    // made this object (Linux) or on the facility's own thread (Windows). Fails when the system
    // refuses it (another program holds the combination) or has no such key or modifier.
    [[nodiscard]] virtual FacilityStatus add(unsigned key, unsigned modifiers,
                                             std::function<void()> pressed) = 0;
    // Unregisters every hot key this object registered.
    virtual void removeAll() = 0;

    static std::unique_ptr<HotKeys> create();
};

} // namespace talv
