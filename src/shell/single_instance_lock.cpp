#include "shell/single_instance_lock.h"
#include "shell/log_category.h"

#include "base/app_path.h"
#include "platform/instance_lock.h"

#include <QDebug>
#include <QFile>

namespace talv {

namespace {

QString homeLockFile()
{
    try {
        AppPath::ensureHomeFolder();
        return AppPath::lockFile();
    } catch (const PathError &error) {
        qCWarning(shellLog).noquote() << "[App] no home folder for the lock file:" << error.what();
        return {};
    }
}

} // namespace

SingleInstanceLock::SingleInstanceLock() : SingleInstanceLock(homeLockFile()) {}

SingleInstanceLock::SingleInstanceLock(QString lockFile)
    : m_lockFile(std::move(lockFile)), m_lock(InstanceLock::create())
{
}

SingleInstanceLock::~SingleInstanceLock() = default;

SingleInstanceLock::Outcome SingleInstanceLock::acquire()
{
    if (m_lockFile.isEmpty())
        return Outcome::failed;
    const InstanceLock::Result result =
        m_lock->acquire(QFile::encodeName(m_lockFile).toStdString());
    switch (result.outcome) {
    case InstanceLock::Outcome::acquired:
        return Outcome::acquired;
    case InstanceLock::Outcome::heldElsewhere:
        qCDebug(shellLog).noquote() << "[App] another client runs with this home folder";
        return Outcome::otherInstance;
    case InstanceLock::Outcome::failed:
        break;
    }
    qCWarning(shellLog).noquote() << "[App] the single-instance lock" << m_lockFile
                                  << "could not be taken:" << QString::fromStdString(result.error);
    return Outcome::failed;
}

} // namespace talv
