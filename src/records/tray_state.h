#pragma once

#include "records/enums.h"
#include "records/group.h"
#include "records/record.h"

namespace talv {

// Light or dark look of the platform.
enum class Brightness { dark, light };

template <> struct EnumTraits<Brightness>
{
    static constexpr std::string_view typeName = "Brightness";
    static constexpr std::array<EnumEntry<Brightness>, 2> entries{{
        {Brightness::dark, "dark", "dark"},
        {Brightness::light, "light", "light"},
    }};
};

// What the tray menu depends on; the menu is rebuilt only when a new state differs from the
// last one.
struct TrayState final
{
    Mode mode = Mode::rule;
    qint64 port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    std::optional<QString> locale;
    std::optional<Brightness> brightness; // never filled: always absent
    QList<Group> groups;
    OrderedMap<QString, QString> map; // group name -> selected node

    static constexpr const char *recordName = "TrayState";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&TrayState::mode, "mode"), field(&TrayState::port, "port"),
            field(&TrayState::autoLaunch, "autoLaunch"),
            field(&TrayState::systemProxy, "systemProxy"),
            field(&TrayState::tunEnable, "tunEnable"), field(&TrayState::isStart, "isStart"),
            field(&TrayState::locale, "locale"), field(&TrayState::brightness, "brightness"),
            field(&TrayState::groups, "groups"), field(&TrayState::map, "map"));
        return list;
    }
    friend bool operator==(const TrayState &, const TrayState &) = default;

    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
