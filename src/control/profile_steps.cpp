#include "control/profile_steps.h"

#include "control/app_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace talv {

void LocalProfileSteps::check(const Profile &, const QObject *context, Done<Status> done)
{
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(),
                       [done = tiedTo(context, std::move(done))] { done(succeeded()); });
}

std::optional<qint64> LocalProfileSteps::fileModified(const Profile &profile)
{
    try {
        const QString path = AppPath::profileFile(profile.id);
        QFileInfo info(path);
        if (!info.exists()) {
            if (!QDir().mkpath(info.absolutePath()))
                return std::nullopt;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return std::nullopt;
            file.close();
            info.refresh();
        }
        return info.lastModified().toMSecsSinceEpoch() * 1000;
    } catch (const std::exception &error) {
        qWarning().noquote()
            << QStringLiteral("profile file: %1").arg(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

} // namespace talv
