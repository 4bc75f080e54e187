/*
 * Describes a hot-key binding as a record whose field table lets the records templates decode,
 * write and print it.
 */
#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// One global hot-key binding. A binding without a key is kept but not registered.
struct HotKeyAction final
{
    HotAction action = HotAction::start;
    // Optional so that a missing key stays distinct from a key of 0.
    std::optional<qint64> key;
    OrderedSet<KeyboardModifier> modifiers;

    static constexpr const char *recordName = "HotKeyAction";
    static const auto &fields()
    {
        // No entry uses withKey, so the strings equal the member names; changing one changes the
        // JSON format.
        static const auto list = std::make_tuple(field(&HotKeyAction::action, "action").required(),
                                                 field(&HotKeyAction::key, "key").truncate(),
                                                 field(&HotKeyAction::modifiers, "modifiers"));
        return list;
    }
    friend bool operator==(const HotKeyAction &, const HotKeyAction &) = default;

    static HotKeyAction fromJson(const QJsonObject &object)
    {
        return records::fromJson<HotKeyAction>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
