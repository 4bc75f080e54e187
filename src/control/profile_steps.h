#pragma once

#include "base/done.h"
#include "records/profile.h"

#include <optional>

namespace talv {

class ProfileUpdater;

// What the configuration send needs of the stored profiles: the check that a profile's file is
// there (downloading it when missing) and the file's modification time. The profile code provides
// the real steps; LocalProfileSteps only looks at the files.
class ProfileSteps
{
public:
    virtual ~ProfileSteps() = default;

    // Makes sure the profile's file is there (downloads it when missing); a failure carries the
    // error text (its toast has been shown already).
    virtual void check(const Profile &profile, const QObject *context, Done<> done) = 0;
    // The modification time of the profile's file in microseconds since the epoch; an empty file
    // is created first when there is none. nullopt when the file cannot be made or read.
    virtual std::optional<qint64> fileModified(const Profile &profile) = 0;
};

// The files alone: check succeeds without downloading; fileModified as above.
class LocalProfileSteps final : public ProfileSteps
{
public:
    void check(const Profile &profile, const QObject *context, Done<> done) override;
    std::optional<qint64> fileModified(const Profile &profile) override;
};

// The profile code's own steps: the updater's check (which downloads a missing file) and the
// file's modification time.
class UpdaterProfileSteps final : public ProfileSteps
{
public:
    // `updater` is not owned and must outlive this object.
    explicit UpdaterProfileSteps(ProfileUpdater &updater) : m_updater(&updater) {}

    void check(const Profile &profile, const QObject *context, Done<> done) override;
    std::optional<qint64> fileModified(const Profile &profile) override;

private:
    ProfileUpdater *m_updater;
};

} // namespace talv
