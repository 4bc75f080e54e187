#include "core_bridge/geo_files.h"
#include "core_bridge/log_category.h"

#include "base/app_path.h"
#include "platform/atomic_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace talv {

namespace {

GeoFiles::ExitHook &exitHook()
{
    static GeoFiles::ExitHook hook = [](int exitCode) { std::exit(exitCode); };
    return hook;
}

} // namespace

Result<QStringList> GeoFiles::copyMissing(const QString &sourceFolder, const QString &homeFolder)
{
    if (!QDir().mkpath(homeFolder))
        return Result<QStringList>::failure(QStringLiteral("cannot create the home folder"));
    QStringList copied;
    for (const char *name : names) {
        const QString fileName = QString::fromLatin1(name);
        const QString target = homeFolder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(target))
            continue;
        QFile source(sourceFolder + QLatin1Char('/') + fileName);
        if (!source.open(QIODevice::ReadOnly))
            return Result<QStringList>::failure(
                QStringLiteral("cannot read the asset %1: %2").arg(fileName, source.errorString()));
        const QByteArray bytes = source.readAll();
        const Result<> written = AtomicFile::write(target, bytes);
        if (!written)
            return Result<QStringList>::failure(written.error());
        copied.append(fileName);
    }
    return copied;
}

void GeoFiles::setExitHook(ExitHook hook)
{
    exitHook() = std::move(hook);
}

bool initGeoFiles(const QString &sourceFolder)
{
    QString home;
    try {
        home = AppPath::homeFolder();
    } catch (const PathError &error) {
        qCWarning(coreBridgeLog).noquote() << "geo-data files:" << error.what();
        exitHook()(0);
        return false;
    }
    const Result<QStringList> copied = GeoFiles::copyMissing(sourceFolder, home);
    if (!copied) {
        qCWarning(coreBridgeLog).noquote() << "geo-data files:" << copied.error().message;
        exitHook()(0);
        return false;
    }
    return true;
}

} // namespace talv
