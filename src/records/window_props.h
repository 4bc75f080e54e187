#pragma once

#include "records/record.h"

namespace talv {

// Desktop window size and position in the units of the window interface.
struct WindowProps final
{
    double width = 1000;
    double height = 680;
    std::optional<double> top;
    std::optional<double> left;

    static constexpr const char *recordName = "WindowProps";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&WindowProps::width, "width"), field(&WindowProps::height, "height"),
            field(&WindowProps::top, "top"), field(&WindowProps::left, "left"));
        return list;
    }
    friend bool operator==(const WindowProps &, const WindowProps &) = default;

    static WindowProps fromJson(const QJsonObject &object)
    {
        return records::fromJson<WindowProps>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
