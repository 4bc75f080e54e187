#include "platform/child_process_job.h"

namespace talv {

// Children started on this system get a parent-death signal at their start: nothing to hold.
ChildProcessJob::ChildProcessJob() = default;

ChildProcessJob::~ChildProcessJob() = default;

bool ChildProcessJob::add(std::int64_t, std::string *)
{
    return true;
}

} // namespace talv
