#include "platform/platform_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace talv {

QString PlatformPaths::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString PlatformPaths::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString PlatformPaths::executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString PlatformPaths::programFile(const QString &folder, const QString &baseName)
{
#ifdef Q_OS_WIN
    const QString name = baseName + QStringLiteral(".exe");
#else
    const QString name = baseName;
#endif
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

} // namespace talv
