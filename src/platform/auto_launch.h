#pragma once

// Launch at the user's sign-in. Written without Qt so the Windows implementation builds on its
// own; texts are UTF-8.

#include "platform/facility_result.h"
#include "platform/facility_status.h"

#include <memory>
#include <string>

namespace talv {

class AutoLaunch
{
public:
    virtual ~AutoLaunch() = default;

    // True when the system starts the program at sign-in (an entry for another program path
    // counts as off); failed, with the reason, when it cannot be told.
    [[nodiscard]] virtual FacilityResult<bool> isEnabled() = 0;
    [[nodiscard]] virtual FacilityStatus enable() = 0;
    // Removing an entry that is not there succeeds.
    [[nodiscard]] virtual FacilityStatus disable() = 0;

    // The implementation of this system, for the program at `appPath` (started without arguments)
    // under the name `appName`.
    static std::unique_ptr<AutoLaunch> create(const std::string &appName,
                                              const std::string &appPath);
};

} // namespace talv
