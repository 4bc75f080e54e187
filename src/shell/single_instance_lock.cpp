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
    } catch (const PathError &error) {
        // The lock then fails and names the file it could not make.
        qCWarning(shellLog).noquote() << "[App] no home folder for the lock file:" << error.what();
    }
    try {
        return AppPath::lockFile();
    } catch (const PathError &) {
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
    m_error.clear();
    if (m_lockFile.isEmpty()) {
        m_error = QStringLiteral("no home folder");
        return Outcome::failed;
    }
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
    m_error = QString::fromStdString(result.error);
    qCWarning(shellLog).noquote() << "[App] the single-instance lock" << m_lockFile
                                  << "could not be taken:" << m_error;
    return Outcome::failed;
}

} // namespace talv
