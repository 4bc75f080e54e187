#pragma once

// Ties child processes to this process's life. On Windows they are put in a job object that
// kills them when its last handle closes: when this object is destroyed, and also when this
// process ends without cleaning up (killed from outside). Elsewhere there is nothing to hold:
// children are started with a parent-death signal. Written without Qt so the Windows
// implementation builds on its own.

#include <cstdint>
#include <string>

namespace talv {

class ChildProcessJob
{
public:
    ChildProcessJob();
    ~ChildProcessJob();
    ChildProcessJob(const ChildProcessJob &) = delete;
    ChildProcessJob &operator=(const ChildProcessJob &) = delete;

    // Puts the running process `pid` in the job. False, with the reason in `error`, when the
    // system refuses it; the process then keeps running on its own.
    bool add(std::int64_t pid, std::string *error = nullptr);

private:
    void *m_job = nullptr;
    std::string m_createError;
};

} // namespace talv
