#pragma once

#include "platform/service_control.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace talv::test {

// The Windows service control cannot exist here: this one answers from a script and records
// what it was asked. Safe to use from the worker threads that run the system programs.
class ScriptedServiceControl final : public ServiceControl
{
public:
    struct Script
    {
        bool scStarts = true;
        std::uint32_t scExitCode = 0;
        std::string scOutput = "SERVICE_NAME: VantorHelperService\n        STATE              : 4  "
                               "RUNNING\n";
        bool netstatStarts = true;
        std::string netstatOutput;
        std::map<std::int64_t, ProcessImage> images;
        std::int64_t elevatedResult = 42;
        std::string systemFolder = "C:\\Windows\\System32";
    };

    ScriptedServiceControl() = default;
    explicit ScriptedServiceControl(Script script) : m_script(std::move(script)) {}

    void setScript(const Script &script)
    {
        std::lock_guard lock(m_mutex);
        m_script = script;
    }
    // Each run as its program name followed by its arguments.
    [[nodiscard]] std::vector<std::vector<std::string>> runs() const
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }
    [[nodiscard]] std::vector<std::string> elevatedParameters() const
    {
        std::lock_guard lock(m_mutex);
        return m_elevated;
    }
    [[nodiscard]] int runsOf(const std::string &name) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto &run : m_runs)
            count += run.front() == name ? 1 : 0;
        return count;
    }

    ProgramRun runSystemProgram(const std::string &name,
                                const std::vector<std::string> &arguments) override
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> run{name};
        run.insert(run.end(), arguments.begin(), arguments.end());
        m_runs.push_back(run);
        ProgramRun result;
        if (name == "sc") {
            result.started = m_script.scStarts;
            result.exitCode = m_script.scExitCode;
            result.output = m_script.scOutput;
        } else if (name == "netstat") {
            result.started = m_script.netstatStarts;
            result.output = m_script.netstatOutput;
        } else {
            result.started = true;
        }
        return result;
    }
    std::int64_t runElevated(const std::string &file, const std::string &parameters) override
    {
        std::lock_guard lock(m_mutex);
        m_elevated.push_back(file + " " + parameters);
        return m_script.elevatedResult;
    }
    std::string systemFolder() override
    {
        std::lock_guard lock(m_mutex);
        return m_script.systemFolder;
    }
    std::optional<ProcessImage> processImage(std::int64_t pid) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_script.images.find(pid);
        if (it == m_script.images.end())
            return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex m_mutex;
    Script m_script;
    std::vector<std::vector<std::string>> m_runs;
    std::vector<std::string> m_elevated;
};

} // namespace talv::test
