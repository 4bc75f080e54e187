#pragma once

#include "control/profile_steps.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;

namespace talv {

class Config;
class CoreProfileValidator;
class LiveState;
class ProfileManager;
class ProfileUpdater;

// The process's profile machinery: the subscription downloads (validated by the core), the
// profile operations of the application controller and the profile steps of the configuration
// send. Made once by start-up with the holders; lives until the process ends.
class ProfileServices final : public QObject, public ProfileSteps
{
    Q_OBJECT
public:
    ProfileServices(Config &config, LiveState &liveState, QObject *parent = nullptr);
    ~ProfileServices() override;

    // The one made by start-up; null before.
    [[nodiscard]] static ProfileServices *instance();

    [[nodiscard]] ProfileManager &manager() { return *m_manager; }
    [[nodiscard]] ProfileUpdater &updater() { return *m_updater; }

    // ProfileSteps: the file checked (downloaded when missing), its modification time.
    void check(const Profile &profile, const QObject *context, Done<> done) override;
    std::optional<qint64> fileModified(const Profile &profile) override;

private:
    QNetworkAccessManager *m_network;
    std::unique_ptr<CoreProfileValidator> m_validator;
    ProfileUpdater *m_updater;
    ProfileManager *m_manager;
};

} // namespace talv
