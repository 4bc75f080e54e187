#pragma once

// An exclusive, non-waiting lock on a file, held for as long as the lock object lives (the file
// stays open). Written without Qt so the Windows implementation builds on its own; paths are UTF-8.

#include <memory>
#include <string>

namespace talv {

class InstanceLock
{
public:
    enum class Outcome {
        acquired,      // this process holds the lock now
        heldElsewhere, // another process holds it
        failed,        // the file could not be created, opened or locked for another reason
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        std::string error; // the system's reason when failed
    };

    virtual ~InstanceLock() = default;

    // Creates the file when missing, opens it for writing and places an exclusive lock over the
    // whole file without waiting; once held, the file's contents are truncated. A second call on
    // the same object answers `acquired` again while the lock is held.
    [[nodiscard]] virtual Result acquire(const std::string &path) = 0;

    // The implementation of this system.
    static std::unique_ptr<InstanceLock> create();
};

} // namespace talv
