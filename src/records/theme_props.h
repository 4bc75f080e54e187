#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// Whether the screens follow the system's light or dark look or force one.
enum class ThemeMode { system, light, dark };

template <> struct EnumTraits<ThemeMode>
{
    static constexpr std::string_view typeName = "ThemeMode";
    static constexpr std::array<EnumEntry<ThemeMode>, 3> entries{{
        {ThemeMode::system, "system", "system"},
        {ThemeMode::light, "light", "light"},
        {ThemeMode::dark, "dark", "dark"},
    }};
};

// Colour, theme mode and font. The initialisers are what the reader puts in for a missing key;
// `defaultThemeProps()` differs from them in primaryColor and fontFamily.
struct ThemeProps final
{
    std::optional<quint32> primaryColor; // ARGB, alpha in the top byte
    ThemeMode themeMode = ThemeMode::system;
    bool prueBlack = false;
    FontFamily fontFamily = FontFamily::system;

    static constexpr const char *recordName = "ThemeProps";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&ThemeProps::primaryColor, "primaryColor").truncate().wrap(),
            field(&ThemeProps::themeMode, "themeMode").orDefault(ThemeMode::system),
            field(&ThemeProps::prueBlack, "prueBlack"),
            field(&ThemeProps::fontFamily, "fontFamily").orDefault(FontFamily::system));
        return list;
    }
    friend bool operator==(const ThemeProps &, const ThemeProps &) = default;

    static ThemeProps fromJson(const QJsonObject &object)
    {
        return records::fromJson<ThemeProps>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

// The theme of a new configuration: a brown primary colour and the MiSans font.
const ThemeProps &defaultThemeProps();

} // namespace talv
