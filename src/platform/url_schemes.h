#pragma once

// The URL schemes whose links the system hands to this program. Written without Qt so the Windows
// implementation builds on its own; texts are UTF-8.

#include "platform/facility_status.h"

#include <memory>
#include <string>
#include <vector>

namespace talv {

class UrlSchemes
{
public:
    virtual ~UrlSchemes() = default;

    // Makes the program at `appPath` the handler of `scheme` for the current user: the link comes
    // as the program's only argument. Entries written before are overwritten, nothing is removed.
    [[nodiscard]] virtual FacilityStatus add(const std::string &scheme,
                                             const std::string &appPath) = 0;
    // add() for each of `schemes`, one status each in their order. A system that keeps all of a
    // program's schemes in one place writes it once.
    [[nodiscard]] virtual std::vector<FacilityStatus>
    addAll(const std::vector<std::string> &schemes, const std::string &appPath)
    {
        std::vector<FacilityStatus> statuses;
        for (const std::string &scheme : schemes)
            statuses.push_back(add(scheme, appPath));
        return statuses;
    }

    static std::unique_ptr<UrlSchemes> create();
};

} // namespace talv
