#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace talv {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

Result<> failure(const QString &path, const QString &why)
{
    return Result<>::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
}

} // namespace

Result<> AtomicFile::write(const QString &path, const QByteArray &bytes, Access access)
{
    QSaveFile out(path);
    // Unbuffered: each write reaches the system at once and its failure is seen here, not in a
    // flush hidden inside the commit.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(path, out.errorString());
    if (access == Access::ownerOnly && !out.setPermissions(ownerOnlyFile)) {
        const QString why = out.errorString();
        out.cancelWriting();
        return failure(path, why);
    }
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        const QString why = out.errorString();
        out.cancelWriting();
        return failure(path, why);
    }
    if (!out.commit())
        return failure(path, out.errorString());
    return succeeded();
}

bool AtomicFile::makeOwnerOnlyFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, ownerOnlyFolder);
}

} // namespace talv
