#pragma once

#include <QColor>

namespace talv {

// The colours the screens of every form share; a colour only one screen uses stays with it.
struct AppPalette final
{
    // The accent: selected chips, the upgrade button, progress, the send-code button, links.
    static constexpr QColor accent{0xFE, 0xF8, 0x4C};
    // The warmer accent of the login pages: their links, focused fields, the focus glow.
    static constexpr QColor loginAccent{0xFE, 0xDE, 0x4E};
    // The gold gradient of filled buttons and the plan's badge, from top to bottom.
    static constexpr QColor goldStart{0xFF, 0xE0, 0x63};
    static constexpr QColor goldEnd{0xFD, 0xD6, 0x3A};
    // The green-to-teal gradient of selected options and confirming buttons, left to right.
    static constexpr QColor greenStart{0x30, 0xD1, 0x58};
    static constexpr QColor tealEnd{0x13, 0xC2, 0xC2};
    // Secondary text on the dark grounds.
    static constexpr QColor dimmedText{0xFF, 0xFF, 0xFF, 0x8C};
    // The translucent card of the home page and the plan.
    static constexpr QColor cardFill{0x1E, 0x24, 0x33, 0xCC};
    // Pills on the dark cards: unselected chips, the search box, the small buttons.
    static constexpr QColor pillFill{0x32, 0x3A, 0x4B};
};

} // namespace talv
