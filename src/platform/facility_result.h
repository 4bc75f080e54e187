#pragma once

#include <optional>
#include <string>
#include <utility>

namespace talv {

// The answer of a question to a system facility: a value, or none and the system's reason why it
// cannot be told (UTF-8). Written without Qt, like the facilities that answer with it.
template <class T> struct FacilityResult final
{
    FacilityResult(T answer) : value(std::move(answer)) {}
    [[nodiscard]] static FacilityResult failed(std::string why)
    {
        return FacilityResult(std::nullopt, std::move(why));
    }

    [[nodiscard]] bool ok() const { return value.has_value(); }

    std::optional<T> value;
    std::string error; // empty when ok()

private:
    FacilityResult(std::nullopt_t, std::string why) : error(std::move(why)) {}
};

} // namespace talv
