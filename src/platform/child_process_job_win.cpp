#include "platform/child_process_job.h"

#include <windows.h>

namespace talv {

namespace {

std::string lastErrorText(const char *what)
{
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

ChildProcessJob::ChildProcessJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        m_createError = lastErrorText("CreateJobObject");
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        m_createError = lastErrorText("SetInformationJobObject");
        CloseHandle(job);
        return;
    }
    m_job = job;
}

ChildProcessJob::~ChildProcessJob()
{
    if (m_job)
        CloseHandle(static_cast<HANDLE>(m_job));
}

bool ChildProcessJob::add(std::int64_t pid, std::string *error)
{
    if (!m_job) {
        if (error)
            *error = m_createError;
        return false;
    }
    HANDLE process =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        if (error)
            *error = lastErrorText("OpenProcess");
        return false;
    }
    const bool added = AssignProcessToJobObject(static_cast<HANDLE>(m_job), process) != 0;
    if (!added && error)
        *error = lastErrorText("AssignProcessToJobObject");
    CloseHandle(process);
    return added;
}

} // namespace talv
