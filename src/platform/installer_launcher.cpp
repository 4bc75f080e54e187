#include "platform/installer_launcher.h"

namespace talv {

namespace {

// Outside Windows there is no Authenticode trust check, so no installer is ever run.
class RefusingInstallerLauncher final : public InstallerLauncher
{
public:
    InstallerRun run(const std::string &, const std::string &,
                     const std::vector<std::string> &) override
    {
        InstallerRun result;
        result.reason = "this system has no Authenticode trust check, so a downloaded Windows "
                        "installer is never run here";
        return result;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::create()
{
    return std::make_unique<RefusingInstallerLauncher>();
}

} // namespace talv
