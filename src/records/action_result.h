#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// The core's reply to one request; `data` is null when absent.
struct ActionResult final
{
    ActionMethod method = ActionMethod::message;
    JsonValue data;
    std::optional<QString> id;

    static constexpr const char *recordName = "ActionResult";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&ActionResult::method, "method").required(),
                            field(&ActionResult::data, "data"), field(&ActionResult::id, "id"));
        return list;
    }
    friend bool operator==(const ActionResult &, const ActionResult &) = default;

    // Throws RecordError: a missing or unknown "method", or an "id" that is not a text.
    static ActionResult fromJson(const QJsonObject &object)
    {
        return records::fromJson<ActionResult>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
