#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// One request to the core. `data` and `defaultValue` are null when absent.
struct Action final
{
    ActionMethod method = ActionMethod::message;
    JsonValue data;
    JsonValue defaultValue;
    QString id;

    static constexpr const char *recordName = "Action";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&Action::method, "method").required(), field(&Action::data, "data"),
            field(&Action::defaultValue, "defaultValue").withKey("default-value"),
            field(&Action::id, "id").required());
        return list;
    }
    friend bool operator==(const Action &, const Action &) = default;

    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
