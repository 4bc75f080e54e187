#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talv {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

Result<> failure(const QString &path, const QString &why)
{
    return Result<>::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
}

// The new file beside the old one, renamed over it without a flush to the disk. It gets the old
// file's rights, or the usual ones of a new file.
Result<> writeUnflushed(const QString &path, const QByteArray &bytes, AtomicFile::Access access)
{
    QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (access == AtomicFile::Access::ownerOnly)
        rights = ownerOnlyFile;
    else if (QFileInfo::exists(path))
        rights = QFile::permissions(path);
    QTemporaryFile out(path + QStringLiteral(".XXXXXX"));
    if (!out.open() || !out.setPermissions(rights) || out.write(bytes) != bytes.size() ||
        !out.flush())
        return failure(path, out.errorString());
    if (std::rename(QFile::encodeName(out.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return failure(path, QString::fromLocal8Bit(std::strerror(errno)));
    out.setAutoRemove(false);
    return succeeded();
}

} // namespace

Result<> AtomicFile::write(const QString &path, const QByteArray &bytes, Access access, Flush flush)
{
    if (flush == Flush::no)
        return writeUnflushed(path, bytes, access);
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
