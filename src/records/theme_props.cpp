#include "records/theme_props.h"

namespace talv {

const ThemeProps &defaultThemeProps()
{
    static const ThemeProps theme = [] {
        ThemeProps value;
        value.primaryColor = 0xFF795548u; // alpha 255, red 121, green 85, blue 72
        value.fontFamily = FontFamily::miSans;
        return value;
    }();
    return theme;
}

} // namespace talv
