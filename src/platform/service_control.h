#pragma once

// Windows service control for the helper service: the system programs sc, netstat and taskkill
// run with an argument list, the elevated launch of cmd.exe, and the program of a process. Written
// without Qt so the Windows implementation builds on its own. Texts are UTF-8.
//
// Elsewhere there is no helper service: `sc` reports it as not installed, the other programs find
// nothing, and the elevated launch fails, so the core always runs as the client's child.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv {

struct ProgramRun
{
    bool started = false;       // false: the program could not be run at all
    std::uint32_t exitCode = 0; // valid when started
    std::string output;         // standard output as text
};

struct ProcessImage
{
    std::string path; // full path of the program; empty when the system does not tell
    std::string name; // its file name ("TALVEROHelperService.exe")
};

class ServiceControl
{
public:
    virtual ~ServiceControl() = default;

    // Runs the system program `name` ("sc", "netstat", "taskkill": a plain name, looked up only
    // in the system folder, never on the search path or in the working folder) with `arguments`,
    // no shell, and waits for it to end.
    [[nodiscard]] virtual ProgramRun
    runSystemProgram(const std::string &name, const std::vector<std::string> &arguments) = 0;
    // Launches `file` elevated (verb "runas", normal window) with the parameter text; does not
    // wait for it. Yields the launch's result code: more than 32 means launched.
    [[nodiscard]] virtual std::int64_t runElevated(const std::string &file,
                                                   const std::string &parameters) = 0;
    // The system folder ("C:\\Windows\\System32"), UTF-8; empty where there is none.
    [[nodiscard]] virtual std::string systemFolder() = 0;
    // The program of a running process; nullopt when there is none or the system does not tell.
    [[nodiscard]] virtual std::optional<ProcessImage> processImage(std::int64_t pid) = 0;

    // The implementation of this system.
    static std::unique_ptr<ServiceControl> create();
};

} // namespace talv
