#pragma once

#include <string>

namespace talv {

// The outcome of a call to a system facility: done, or not done and the system's reason.
struct FacilityStatus final
{
    bool ok = true;
    std::string error;

    [[nodiscard]] static FacilityStatus failed(std::string why) { return {false, std::move(why)}; }
};

} // namespace talv
