#include "platform/service_control.h"

namespace talv {

namespace {

// No helper service outside Windows.
class NoServiceControl final : public ServiceControl
{
public:
    ProgramRun runSystemProgram(const std::string &name, const std::vector<std::string> &) override
    {
        ProgramRun run;
        run.started = true;
        if (name == "sc") {
            // The exit code of a query for a service that is not installed.
            run.exitCode = 1060;
            run.output = "The specified service does not exist as an installed service.\n";
        }
        return run;
    }
    std::int64_t runElevated(const std::string &, const std::string &) override { return 0; }
    std::string systemFolder() override { return {}; }
    std::optional<ProcessImage> processImage(std::int64_t) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<ServiceControl> ServiceControl::create()
{
    return std::make_unique<NoServiceControl>();
}

} // namespace talv
