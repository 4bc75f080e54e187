#include "control/profile_files.h"

#include "base/app_path.h"
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace talv {

namespace {

std::filesystem::path nativePath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), size_t(utf8.size())));
}

// The profiles folder and the home folder above it are their owner's only.
bool makeFolderOf(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    return AtomicFile::makeOwnerOnlyFolder(QFileInfo(folder).absolutePath()) &&
           AtomicFile::makeOwnerOnlyFolder(folder);
}

} // namespace

Result<QString> ProfileFiles::path(const Profile &profile)
{
    if (!AppPath::isValidProfileId(profile.id))
        return Result<QString>::failure(QStringLiteral("the profile id is not valid"));
    try {
        return AppPath::profileFile(profile.id);
    } catch (const PathError &error) {
        return Result<QString>::failure(QString::fromUtf8(error.what()));
    }
}

Result<QString> ProfileFiles::getFile(const Profile &profile)
{
    Result<QString> file = path(profile);
    if (!file || QFileInfo::exists(*file))
        return file;
    if (!makeFolderOf(*file))
        return Result<QString>::failure(QStringLiteral("cannot create the profiles folder"));
    QFile created(*file);
    if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        !QFileInfo::exists(*file))
        return Result<QString>::failure(QStringLiteral("cannot create the profile file: ") +
                                        created.errorString());
    return file;
}

bool ProfileFiles::exists(const Profile &profile)
{
    const Result<QString> file = path(profile);
    return file && QFileInfo::exists(*file);
}

bool ProfileFiles::hasContent(const Profile &profile)
{
    const Result<QString> file = path(profile);
    if (!file)
        return false;
    const QFileInfo info(*file);
    return info.isFile() && info.size() > 0;
}

Result<qint64> ProfileFiles::fileModified(const Profile &profile)
{
    const Result<QString> file = getFile(profile);
    if (!file)
        return Result<qint64>::failure(file.error());
    std::error_code error;
    const auto written = std::filesystem::last_write_time(nativePath(*file), error);
    if (error)
        return Result<qint64>::failure(QStringLiteral("cannot read the profile file's time: ") +
                                       QString::fromStdString(error.message()));
    const auto system = std::chrono::file_clock::to_sys(written);
    return qint64(
        std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count());
}

Result<QString> ProfileFiles::write(const Profile &profile, const QByteArray &bytes)
{
    const Result<QString> file = path(profile);
    if (!file)
        return file;
    if (!makeFolderOf(*file))
        return Result<QString>::failure(QStringLiteral("cannot create the profiles folder"));
    // Profiles hold the nodes' passwords: for their owner's eyes only.
    const Result<> written = AtomicFile::write(*file, bytes, AtomicFile::Access::ownerOnly);
    if (!written)
        return Result<QString>::failure(QStringLiteral("cannot write the profile file: ") +
                                        written.error().message);
    return file;
}

} // namespace talv
