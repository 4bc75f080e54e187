#pragma once

#include "base/timings.h"
#include "control/core_profile_validator.h"
#include "control/profile_settings.h"
#include "control/profile_updater.h"
#include "core_bridge/core_service.h"
#include "support/service_peer.h"
#include "support/test_services.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace talv::test {

// Waits (at most `ms`) for an operation that reports through a callback; `start` gets the
// callback to hand on. Nullopt when it did not report in time.
template <class T, class Start> std::optional<T> awaitResult(Start start, int ms = 20000)
{
    std::optional<T> outcome;
    QEventLoop loop;
    start([&](const T &value) {
        outcome = value;
        loop.quit();
    });
    if (!outcome) {
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome;
}

// The outcome of an operation that yields no value: none when it did not report, else its result.
using ErrorOutcome = std::optional<Result<>>;
inline bool succeeded(const ErrorOutcome &outcome)
{
    return outcome.has_value() && outcome->ok();
}
inline QString errorOf(const ErrorOutcome &outcome)
{
    return outcome && !outcome->ok() ? outcome->error().message : QString();
}

// Profiles against the real outside peers: subscriptions come from the service peer, the
// content is judged by the stand-in core over the real channel. Each test has its own home
// folder, core script and core journal.
class ProfileTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (or restarts) the stand-in core with `script`; the updater validates through it.
    void startCore(const QJsonObject &script = {});
    // Scripts a subscription path of the peer (see the peer's SubscriptionRoutes); `path`
    // is added to the script.
    void serve(const QString &path, QJsonObject script);
    // origin + path
    [[nodiscard]] QString url(const QString &path) const;
    // The profile file's bytes ("<missing>" when there is none).
    [[nodiscard]] QByteArray fileOf(const QString &id) const;
    // Texts the stand-in core was asked to validate.
    [[nodiscard]] QStringList validatedTexts() const;
    // The peer's journal entries of `path`.
    [[nodiscard]] QList<QJsonObject> requestsFor(const QString &path)
    {
        return peer.journalFor(path);
    }

    Result<Profile> update(const Profile &profile);

    QTemporaryDir dir;
    QString home;
    std::unique_ptr<FreshServices> services;
    ServicePeer peer;
    QNetworkAccessManager network;
    std::unique_ptr<CoreService> core;
    std::unique_ptr<CoreProfileValidator> validator;
    std::unique_ptr<ProfileUpdater> updater;
    Timings savedTimings;
    ProfileSettings savedSettings;
};

} // namespace talv::test
