#pragma once

#include "base/done.h"
#include "records/profile.h"
#include "records/result.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talv {

class Config;
class LiveState;
class ProfileUpdater;

// The application controller's profile operations: the automatic update of due profiles at
// start, the update of one profile, the refresh of the service profile, adding and selecting a
// profile, and the debounced apply of the current profile to the core (the controller supplies
// the apply itself).
class ProfileManager final : public QObject
{
    Q_OBJECT

public:
    // Sends the current profile to the core; `done` gets its result.
    using ApplyProfile = std::function<void(Done<> done)>;

    // The debounce key of the apply. It is the apply's own: a pending apply and a pending job of
    // any other key never replace each other.
    static constexpr const char *applyProfileKey = "applyProfile";
    // The preferences key of the service profile's id.
    static constexpr const char *serviceProfileKey = "ServiceProfileId";

    ProfileManager(Config *config, LiveState *liveState, ProfileUpdater *updater,
                   QObject *parent = nullptr);
    ~ProfileManager() override;

    void setApplyProfile(ApplyProfile apply) { m_apply = std::move(apply); }

    // A profile is due when autoUpdate is on, it has a url, and it was never downloaded or its
    // last download plus its interval lies before now.
    [[nodiscard]] static bool isDue(const Profile &profile, const DateTime &now);

    // Starts the update of every due profile of the configuration at once and returns. A failed
    // update adds an info line to the live log; the others go on.
    void autoUpdateProfiles();
    // Downloads the profile and stores the result in the configuration; when it is the current
    // profile, the debounced apply follows.
    void updateProfile(const Profile &profile, Done<> done = {});

    // The profile of a subscription link: the one already in the configuration with that url
    // (the current profile first), else a new one (Profile::fromUrl).
    [[nodiscard]] Profile profileForLink(const QString &link) const;
    // Downloads the subscription of `link` into its profile, updating the profile that already
    // has that url in place (same id, same file) or adding a new one, then stores and selects
    // it. Repeated calls with one link keep one profile.
    void importSubscription(const QString &link, Done<Profile> done);
    // importSubscription, then the apply, then profileRefreshed with 0. Stops at the first
    // failure, before anything is stored when the download fails. Once applied, the profile is
    // the service profile (its id kept in the preferences under serviceProfileKey), and the
    // service profile it replaces (a new link gives a new profile) is removed with its file,
    // unless it is the current profile.
    void refreshServiceProfile(const QString &link, Done<> done = {});

    // Stores the profile (replacing the one with its id) and makes it the current one.
    void addAndSelectProfile(const Profile &profile);
    // The apply, once a burst of requests has ended (the default debounce delay).
    void applyProfileDebounced();

signals:
    // The service profile was refreshed and applied (with 0).
    void profileRefreshed(int index);

private:
    // The id of the last applied service profile: the stored one, else this run's.
    [[nodiscard]] std::optional<QString> serviceProfileId() const;
    // Makes `id` the service profile and removes the one it replaces.
    void replaceServiceProfile(const QString &id);

    QPointer<Config> m_config;
    QPointer<LiveState> m_liveState;
    ProfileUpdater *m_updater;
    ApplyProfile m_apply;
    std::optional<QString> m_serviceProfileId;
};

} // namespace talv
