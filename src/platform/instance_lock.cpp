#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace talv {

namespace {

class FlockInstanceLock final : public InstanceLock
{
public:
    ~FlockInstanceLock() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    Result acquire(const std::string &path) override
    {
        if (m_fd >= 0)
            return {Outcome::acquired, {}};
        // Not truncated on open: the file of a running instance is left as it is.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return {Outcome::failed, std::strerror(errno)};
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return {Outcome::heldElsewhere, {}};
            return {Outcome::failed, std::strerror(error)};
        }
        if (::ftruncate(fd, 0) != 0) {
            // The lock is what counts; an old content left behind harms nobody.
        }
        m_fd = fd;
        return {Outcome::acquired, {}};
    }

private:
    int m_fd = -1;
};

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::create()
{
    return std::make_unique<FlockInstanceLock>();
}

} // namespace talv
