#include "base/app_path.h"

#include "platform/atomic_file.h"
#include "platform/platform_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace talv {

namespace {

struct Folders
{
    std::optional<QString> home;
    std::optional<QString> documents;
};

Folders &folders()
{
    static Folders resolved;
    return resolved;
}

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QChar(0))
            return false;
    }
    return true;
}

} // namespace

bool AppPath::isValidProfileId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QString AppPath::homeFolder()
{
    std::optional<QString> &home = folders().home;
    if (!home) {
        const QString base = PlatformPaths::dataFolder();
        if (base.isEmpty())
            throw PathError("the system names no per-user data folder");
        home = QDir::cleanPath(joined(base, QLatin1String(applicationFolderName)));
    }
    return *home;
}

QString AppPath::profilesFolder()
{
    return joined(homeFolder(), QStringLiteral("profiles"));
}

QString AppPath::profileFile(const QString &id)
{
    if (!isValidProfileId(id))
        throw PathError("a profile id may hold only letters, digits, \"-\" and \"_\"");
    return joined(profilesFolder(), id + QStringLiteral(".yaml"));
}

QString AppPath::preferencesFile()
{
    return homeFile(QLatin1String(preferencesFileName));
}

QString AppPath::lockFile()
{
    return homeFile(QLatin1String(lockFileName));
}

QString AppPath::homeFile(const QString &name)
{
    if (!isPlainFileName(name))
        throw PathError("a file of the home folder must have a plain file name");
    return joined(homeFolder(), name);
}

bool AppPath::ensureHomeFolder()
{
    try {
        return AtomicFile::makeOwnerOnlyFolder(homeFolder());
    } catch (const PathError &) {
        return false;
    }
}

QString AppPath::documentsFolder()
{
    std::optional<QString> &documents = folders().documents;
    if (!documents) {
        const QString folder = PlatformPaths::documentsFolder();
        if (folder.isEmpty())
            throw PathError("the system names no documents folder");
        documents = QDir::cleanPath(folder);
    }
    return *documents;
}

QString AppPath::runningProgram()
{
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

QString AppPath::coreProgram()
{
    return PlatformPaths::programFile(PlatformPaths::executableFolder(),
                                      QLatin1String(coreProgramName));
}

QString AppPath::helperServiceProgram()
{
    return PlatformPaths::programFile(PlatformPaths::executableFolder(),
                                      QLatin1String(helperServiceProgramName));
}

void AppPath::setHomeFolderForTesting(const QString &folder)
{
    folders().home = QDir::cleanPath(folder);
}

void AppPath::setDocumentsFolderForTesting(const QString &folder)
{
    folders().documents = QDir::cleanPath(folder);
}

void AppPath::resetForTesting()
{
    folders() = Folders{};
}

} // namespace talv
