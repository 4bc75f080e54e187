#include "control/profile_steps.h"
#include "control/log_category.h"

#include "control/profile_files.h"
#include "control/profile_updater.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace talv {

namespace {

std::optional<qint64> modified(const Profile &profile)
{
    const Result<qint64> time = ProfileFiles::fileModified(profile);
    if (!time) {
        qCWarning(controlLog).noquote()
            << QStringLiteral("profile file: %1").arg(time.error().message);
        return std::nullopt;
    }
    return *time;
}

} // namespace

void LocalProfileSteps::check(const Profile &, const QObject *context, Done<> done)
{
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(),
                       [done = tiedTo(context, std::move(done))] { done(succeeded()); });
}

std::optional<qint64> LocalProfileSteps::fileModified(const Profile &profile)
{
    return modified(profile);
}

void UpdaterProfileSteps::check(const Profile &profile, const QObject *context, Done<> done)
{
    m_updater->check(profile, context, std::move(done));
}

std::optional<qint64> UpdaterProfileSteps::fileModified(const Profile &profile)
{
    return modified(profile);
}

} // namespace talv
