#pragma once

#include <QString>

#include <memory>

namespace talv {

class InstanceLock;

// One client per home folder: the exclusive lock on the lock file of the home folder, held until
// the process ends. The file is never deleted.
class SingleInstanceLock final
{
public:
    enum class Outcome {
        acquired,      // this process is the client of its home folder
        otherInstance, // another client holds the lock: this one must end
        failed,        // the lock could not be taken for another reason (logged)
    };

    // The lock file of the home folder (created with its folder when missing).
    SingleInstanceLock();
    explicit SingleInstanceLock(QString lockFile);
    ~SingleInstanceLock();

    // Takes the lock without waiting; logs the outcome when it is not `acquired`.
    Outcome acquire();

    [[nodiscard]] const QString &lockFile() const { return m_lockFile; }
    // Why the last `acquire` failed (the system's reason), empty otherwise.
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    QString m_lockFile;
    QString m_error;
    std::unique_ptr<InstanceLock> m_lock;
};

} // namespace talv
