#include "control/profile_manager.h"
#include "control/log_category.h"

#include "base/app_path.h"
#include "base/debouncer.h"
#include "base/preferences_store.h"
#include "control/profile_updater.h"
#include "records/config.h"
#include "records/live_state.h"
#include "records/log.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

namespace talv {

ProfileManager::ProfileManager(Config *config, LiveState *liveState, ProfileUpdater *updater,
                               QObject *parent)
    : QObject(parent), m_config(config), m_liveState(liveState), m_updater(updater)
{
}

// A pending apply is tied to this object: it is dropped, not run, when the object goes first.
ProfileManager::~ProfileManager() = default;

bool ProfileManager::isDue(const Profile &profile, const DateTime &now)
{
    if (!profile.autoUpdate || profile.url.isEmpty())
        return false;
    if (!profile.lastUpdateDate)
        return true;
    qint64 nextUpdate = 0;
    // An interval too large to add is one that never ends.
    if (__builtin_add_overflow(profile.lastUpdateDate->microsecondsSinceEpoch(),
                               qint64(profile.autoUpdateDuration.count()), &nextUpdate))
        return false;
    return nextUpdate < now.microsecondsSinceEpoch();
}

void ProfileManager::autoUpdateProfiles()
{
    if (!m_config)
        return;
    const DateTime now = DateTime::nowLocal();
    for (const Profile &profile : m_config->profiles()) {
        if (!isDue(profile, now))
            continue;
        updateProfile(profile, [this](const Result<> &updated) {
            if (!updated && m_liveState)
                m_liveState->addLog(Log::make(LogLevel::info, updated.error().message));
        });
    }
}

void ProfileManager::updateProfile(const Profile &profile, Done<> done)
{
    m_updater->update(profile, this, [this, done](const Result<Profile> &result) {
        if (!result) {
            if (done)
                done(result.error());
            return;
        }
        if (m_config) {
            Profile stored = *result;
            stored.isUpdating = false;
            m_config->setProfile(stored);
            if (m_config->currentProfileId() == stored.id)
                applyProfileDebounced();
        }
        if (done)
            done(succeeded());
    });
}

Profile ProfileManager::profileForLink(const QString &link) const
{
    if (m_config && !link.isEmpty()) {
        if (const std::optional<Profile> current = m_config->currentProfile();
            current && current->url == link)
            return *current;
        for (const Profile &profile : m_config->profiles()) {
            if (profile.url == link)
                return profile;
        }
    }
    return Profile::fromUrl(link);
}

void ProfileManager::importSubscription(const QString &link, Done<Profile> done)
{
    m_updater->update(profileForLink(link), this, [this, done](const Result<Profile> &result) {
        if (result)
            addAndSelectProfile(*result);
        if (done)
            done(result);
    });
}

void ProfileManager::refreshServiceProfile(const QString &link, Done<> done)
{
    importSubscription(link, [this, done](const Result<Profile> &result) {
        if (!result) {
            if (done)
                done(result.error());
            return;
        }
        const auto refreshed = [this, done, id = result->id](const Result<> &applied) {
            // Only once the core runs on the new profile is the one it replaces let go.
            if (applied) {
                replaceServiceProfile(id);
                emit profileRefreshed(0);
            }
            if (done)
                done(applied);
        };
        if (!m_apply) {
            refreshed(succeeded());
            return;
        }
        m_apply([guard = QPointer<ProfileManager>(this), refreshed](const Result<> &applied) {
            if (guard)
                refreshed(applied);
        });
    });
}

std::optional<QString> ProfileManager::serviceProfileId() const
{
    if (m_serviceProfileId)
        return m_serviceProfileId;
    if (Preferences *preferences = PreferencesStore::instance().preferences())
        return preferences->value(QString::fromLatin1(serviceProfileKey));
    return std::nullopt;
}

void ProfileManager::replaceServiceProfile(const QString &id)
{
    const std::optional<QString> previous = serviceProfileId();
    m_serviceProfileId = id;
    if (Preferences *preferences = PreferencesStore::instance().preferences())
        preferences->setValue(QString::fromLatin1(serviceProfileKey), id);
    if (!m_config || !previous || *previous == id || !AppPath::isValidProfileId(*previous))
        return;
    // The profile in use stays, whatever made it.
    if (m_config->currentProfileId() == *previous)
        return;
    QList<Profile> kept;
    bool found = false;
    for (const Profile &profile : m_config->profiles()) {
        if (profile.id == *previous)
            found = true;
        else
            kept.append(profile);
    }
    if (found)
        m_config->setProfiles(std::move(kept));
    QFile file(AppPath::profileFile(*previous));
    if (file.exists() && !file.remove())
        qCWarning(controlLog).noquote()
            << "[Profiles] the replaced service profile's file stays:" << file.errorString();
}

void ProfileManager::addAndSelectProfile(const Profile &profile)
{
    if (!m_config)
        return;
    m_config->setProfile(profile);
    if (m_config->currentProfileId() != profile.id)
        m_config->setCurrentProfileId(profile.id);
}

void ProfileManager::applyProfileDebounced()
{
    Debouncer::instance().call(QString::fromLatin1(applyProfileKey), this, [this] {
        if (!m_apply)
            return;
        m_apply([](const Result<> &applied) {
            if (!applied)
                qCDebug(controlLog).noquote()
                    << QStringLiteral("apply of the current profile failed:")
                    << applied.error().message;
        });
    });
}

} // namespace talv
