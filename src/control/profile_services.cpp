#include "control/profile_services.h"

#include "control/core_profile_validator.h"
#include "control/profile_files.h"
#include "control/profile_manager.h"
#include "control/profile_updater.h"
#include "core_bridge/core_interface.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace talv {

namespace {

QPointer<ProfileServices> &made()
{
    static QPointer<ProfileServices> services;
    return services;
}

} // namespace

ProfileServices::ProfileServices(Config &config, LiveState &liveState, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)),
      m_validator(std::make_unique<CoreProfileValidator>(&CoreInterface::instance().service())),
      m_updater(new ProfileUpdater(m_network, m_validator.get(), this)),
      m_manager(new ProfileManager(&config, &liveState, m_updater, this))
{
    made() = this;
}

ProfileServices::~ProfileServices() = default;

ProfileServices *ProfileServices::instance()
{
    return made();
}

void ProfileServices::check(const Profile &profile, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    m_updater->check(profile, this, done);
}

std::optional<qint64> ProfileServices::fileModified(const Profile &profile)
{
    const Result<qint64> modified = ProfileFiles::fileModified(profile);
    if (!modified)
        return std::nullopt;
    return *modified;
}

} // namespace talv
