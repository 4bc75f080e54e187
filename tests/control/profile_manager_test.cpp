#include "support/profile_fixture.h"

#include "base/debouncer.h"
#include "base/preferences_store.h"
#include "control/profile_manager.h"
#include "records/config.h"
#include "records/live_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace talv;
using namespace talv::test;

namespace {

class ProfileManagerTest : public ProfileTest
{
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        saved = timings();
        timings().debounceDefault = Timings::scaled(0.1).debounceDefault; // 60 ms
        manager = std::make_unique<ProfileManager>(&config, &liveState, updater.get());
        manager->setApplyProfile([this](const Done<> &done) {
            ++applies;
            done(succeeded());
        });
    }
    void TearDown() override
    {
        manager.reset();
        timings() = saved;
        ProfileTest::TearDown();
    }

    Profile make(const QString &id, const QString &path)
    {
        Profile profile = Profile::fromUrl(path.isEmpty() ? QString() : url(path));
        profile.id = id;
        return profile;
    }

    Timings saved;
    Config config;
    LiveState liveState;
    std::unique_ptr<ProfileManager> manager;
    int applies = 0;
};

DateTime hoursAgo(int hours)
{
    return DateTime::fromMicroseconds(
        DateTime::nowLocal().microsecondsSinceEpoch() - qint64(hours) * 3600 * 1000000, false);
}

} // namespace

TEST(ProfileDue, ByIntervalUrlAndSwitch)
{
    const DateTime now = DateTime::nowLocal();
    Profile p = Profile::fromUrl(QStringLiteral("https://sub.example/x"));
    EXPECT_TRUE(ProfileManager::isDue(p, now)); // never downloaded
    p.lastUpdateDate = now;
    EXPECT_FALSE(ProfileManager::isDue(p, now)); // due only strictly after the interval
    p.lastUpdateDate = DateTime::fromMicroseconds(
        now.microsecondsSinceEpoch() - Profile::oneDay.count() - 1, false);
    EXPECT_TRUE(ProfileManager::isDue(p, now));
    p.autoUpdateDuration = std::chrono::microseconds(std::numeric_limits<qint64>::max());
    EXPECT_FALSE(ProfileManager::isDue(p, now)); // an interval too large to add never ends
    p.autoUpdateDuration = Profile::oneDay;
    p.autoUpdate = false;
    EXPECT_FALSE(ProfileManager::isDue(p, now));
    p.autoUpdate = true;
    p.url.clear();
    EXPECT_FALSE(ProfileManager::isDue(p, now));
}

TEST_F(ProfileManagerTest, AutoUpdateFetchesOnlyDueProfilesAndLogsEachFailure)
{
    serve(QStringLiteral("/sub/new"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/stale"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/fresh"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/off"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/broken"), {{"preset", "error_page"}});

    Profile fresh = make(QStringLiteral("fresh"), QStringLiteral("/sub/fresh"));
    fresh.lastUpdateDate = hoursAgo(1);
    Profile stale = make(QStringLiteral("stale"), QStringLiteral("/sub/stale"));
    stale.lastUpdateDate = hoursAgo(25);
    stale.label = QStringLiteral("Stale");
    Profile off = make(QStringLiteral("off"), QStringLiteral("/sub/off"));
    off.autoUpdate = false;
    const Profile noUrl = make(QStringLiteral("local"), QString());
    const Profile broken = make(QStringLiteral("broken"), QStringLiteral("/sub/broken"));
    const Profile fresh2 = make(QStringLiteral("new"), QStringLiteral("/sub/new"));
    config.setProfiles(QList<Profile>{fresh, stale, off, noUrl, broken, fresh2});
    QSignalSpy logs(&liveState, &LiveState::changed);

    manager->autoUpdateProfiles();

    ASSERT_TRUE(soon([&] { return logs.size() >= 1; }, 20000));
    EXPECT_EQ(logs.size(), 1);
    ASSERT_TRUE(
        soon([&] { return config.getProfile(QStringLiteral("new"))->lastUpdateDate.has_value(); },
             20000));
    ASSERT_TRUE(soon(
        [&] {
            return config.getProfile(QStringLiteral("stale"))
                       ->lastUpdateDate->microsecondsSinceEpoch() >
                   hoursAgo(1).microsecondsSinceEpoch();
        },
        20000));
    for (const char *path : {"/sub/new", "/sub/stale", "/sub/broken"})
        EXPECT_EQ(requestsFor(QString::fromLatin1(path)).size(), 1) << path;
    for (const char *path : {"/sub/fresh", "/sub/off"})
        EXPECT_TRUE(requestsFor(QString::fromLatin1(path)).isEmpty()) << path;

    // The list keeps its order; updated profiles keep their labels and ids.
    QStringList ids;
    for (const Profile &p : config.profiles())
        ids.append(p.id);
    EXPECT_EQ(ids, (QStringList{"fresh", "stale", "off", "local", "broken", "new"}));
    EXPECT_EQ(config.getProfile(QStringLiteral("stale"))->label, QStringLiteral("Stale"));
    EXPECT_EQ(config.getProfile(QStringLiteral("new"))->label, QStringLiteral("new"));
    EXPECT_EQ(*config.getProfile(QStringLiteral("broken")), broken);
    EXPECT_EQ(fileOf(QStringLiteral("broken")), "<missing>");

    ASSERT_EQ(liveState.logs().size(), 1);
    const Log &line = liveState.logs().items().first();
    EXPECT_EQ(line.logLevel, LogLevel::info);
    EXPECT_TRUE(line.payload->contains(QStringLiteral("status 502")));
    // None of them is the current profile: well past the delay, nothing is applied (a check that
    // nothing happens).
    QTest::qWait(int(timings().debounceDefault.count()) * 3);
    EXPECT_EQ(applies, 0);
}

TEST_F(ProfileManagerTest, UpdatingTheCurrentProfileAppliesItOnceUnderItsOwnKey)
{
    serve(QStringLiteral("/sub/cur"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/other"), {{"preset", "good"}});
    const Profile current = make(QStringLiteral("cur"), QStringLiteral("/sub/cur"));
    const Profile other = make(QStringLiteral("other"), QStringLiteral("/sub/other"));
    config.setProfiles(QList<Profile>{current, other});
    config.setCurrentProfileId(QStringLiteral("cur"));

    const auto updateOne = [&](const Profile &p) {
        return awaitResult<Result<>>([&](auto done) { manager->updateProfile(p, done); });
    };
    EXPECT_TRUE(succeeded(updateOne(other)));
    EXPECT_FALSE(
        Debouncer::instance().isPending(QString::fromLatin1(ProfileManager::applyProfileKey)));

    // The two updates below must both end within one apply delay, each after a fetch from the
    // server: the delay is made long enough for that on a loaded machine.
    timings().debounceDefault = Timings::scaled(2.0).debounceDefault; // 1.2 s
    EXPECT_TRUE(succeeded(updateOne(current)));
    EXPECT_TRUE(succeeded(updateOne(current)));
    ASSERT_EQ(applies, 0) << "the first update's apply ran before the second update ended";
    EXPECT_TRUE(
        Debouncer::instance().isPending(QString::fromLatin1(ProfileManager::applyProfileKey)));
    // An unrelated debounced job while the apply waits does not cancel it, nor the other way.
    bool bumped = false;
    Debouncer::instance().call(DebounceTag::addCheckIpNum, [&] { bumped = true; });
    ASSERT_TRUE(soon([&] { return bumped; }, 5000));
    ASSERT_TRUE(soon([&] { return applies >= 1; }, 10000));
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(
        Debouncer::instance().isPending(QString::fromLatin1(ProfileManager::applyProfileKey)));
    // Well past the delay: no second apply (a check that nothing happens).
    QTest::qWait(int(timings().debounceDefault.count()) * 3);
    EXPECT_EQ(applies, 1);
}

TEST_F(ProfileManagerTest, RepeatedServiceRefreshesUpdateOneProfileInPlace)
{
    serve(QStringLiteral("/sub/service"),
          {{"body", "version: 1\n"},
           {"headers", QJsonArray{QJsonArray{"subscription-userinfo", "upload=1; total=100"}}}});
    const QString link = url(QStringLiteral("/sub/service?token=t1"));
    QList<int> refreshed;
    QObject::connect(manager.get(), &ProfileManager::profileRefreshed,
                     [&](int value) { refreshed.append(value); });

    const auto refresh = [&](const QString &address) {
        return awaitResult<Result<>>(
            [&](auto done) { manager->refreshServiceProfile(address, done); });
    };
    ASSERT_TRUE(succeeded(refresh(link)));
    ASSERT_EQ(config.profiles().size(), 1);
    const Profile first = config.profiles().first();
    EXPECT_EQ(config.currentProfileId(), first.id);
    EXPECT_EQ(fileOf(first.id), "version: 1\n");

    serve(QStringLiteral("/sub/service"),
          {{"body", "version: 2\n"},
           {"headers", QJsonArray{QJsonArray{"subscription-userinfo", "upload=7; total=100"}}}});
    ASSERT_TRUE(succeeded(refresh(link)));
    ASSERT_TRUE(succeeded(refresh(link)));

    ASSERT_EQ(config.profiles().size(), 1);
    const Profile now = config.profiles().first();
    EXPECT_EQ(now.id, first.id);
    EXPECT_EQ(now.label, first.label);
    EXPECT_EQ(now.subscriptionInfo->upload, 7);
    EXPECT_GT(now.lastUpdateDate->microsecondsSinceEpoch(),
              first.lastUpdateDate->microsecondsSinceEpoch());
    EXPECT_EQ(fileOf(first.id), "version: 2\n");
    EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(applies, 3);
    EXPECT_EQ(refreshed, (QList<int>{0, 0, 0}));

    // Another link gives a new profile, which replaces the old one once applied: the old
    // record and its file go.
    ASSERT_TRUE(succeeded(refresh(url(QStringLiteral("/sub/service?token=t2")))));
    ASSERT_EQ(config.profiles().size(), 1);
    const Profile second = config.profiles().first();
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(config.currentProfileId(), second.id);
    EXPECT_EQ(fileOf(first.id), "<missing>");
    EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files),
              QStringList{second.id + QStringLiteral(".yaml")});
}

// Each start may bring a new link (a new token, another host): the service profile of the last
// start is replaced, never a profile of the user's own, and never while the core still needs it.
TEST_F(ProfileManagerTest, ServiceProfilesDoNotPileUpOverStarts)
{
    serve(QStringLiteral("/sub/service"), {{"preset", "good"}});
    serve(QStringLiteral("/sub/mine"), {{"preset", "good"}});
    const auto refresh = [&](const QString &token) {
        return awaitResult<Result<>>([&](auto done) {
            manager->refreshServiceProfile(url(QStringLiteral("/sub/service?token=") + token),
                                           done);
        });
    };
    const auto nextStart = [&] {
        manager = std::make_unique<ProfileManager>(&config, &liveState, updater.get());
        manager->setApplyProfile([this](const Done<> &done) {
            ++applies;
            done(succeeded());
        });
        PreferencesStore::resetForTesting(); // read again from the file
    };
    const auto ids = [&] {
        QStringList list;
        for (const Profile &profile : config.profiles())
            list.append(profile.id);
        return list;
    };
    const auto files = [&] {
        return QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files, QDir::Name);
    };

    const std::optional<Result<Profile>> mine = awaitResult<Result<Profile>>(
        [&](auto done) { manager->importSubscription(url(QStringLiteral("/sub/mine")), done); });
    ASSERT_TRUE(mine && mine->ok());
    ASSERT_TRUE(succeeded(refresh(QStringLiteral("first"))));
    const QString firstService = config.currentProfileId().value_or(QString());

    nextStart();
    ASSERT_TRUE(succeeded(refresh(QStringLiteral("second"))));
    const QString secondService = config.currentProfileId().value_or(QString());
    EXPECT_NE(secondService, firstService);
    EXPECT_EQ(ids(), (QStringList{(*mine)->id, secondService}));
    EXPECT_EQ(files(), (QStringList{(*mine)->id + QStringLiteral(".yaml"),
                                    secondService + QStringLiteral(".yaml")}));

    // An apply that fails leaves the core on the profile before: that one stays.
    nextStart();
    manager->setApplyProfile(
        [](const Done<> &done) { done(failed(QStringLiteral("core said no"))); });
    EXPECT_EQ(errorOf(refresh(QStringLiteral("third"))), QStringLiteral("core said no"));
    EXPECT_TRUE(ids().contains(secondService));
    EXPECT_NE(fileOf(secondService), "<missing>");

    // Once the core runs on the new one, the replaced one goes; the user's stays.
    nextStart();
    ASSERT_TRUE(succeeded(refresh(QStringLiteral("third"))));
    const QString thirdService = config.currentProfileId().value_or(QString());
    EXPECT_EQ(ids(), (QStringList{(*mine)->id, thirdService}));
    EXPECT_EQ(files(), (QStringList{(*mine)->id + QStringLiteral(".yaml"),
                                    thirdService + QStringLiteral(".yaml")}));
}

TEST_F(ProfileManagerTest, AFailedServiceRefreshChangesNothing)
{
    serve(QStringLiteral("/sub/service"), {{"preset", "good"}});
    const QString link = url(QStringLiteral("/sub/service"));
    bool refreshed = false;
    QObject::connect(manager.get(), &ProfileManager::profileRefreshed,
                     [&](int) { refreshed = true; });
    const auto refresh = [&] {
        return awaitResult<Result<>>(
            [&](auto done) { manager->refreshServiceProfile(link, done); });
    };
    ASSERT_TRUE(succeeded(refresh()));
    const QList<Profile> before = config.profiles();
    const QByteArray file = fileOf(before.first().id);
    refreshed = false;
    applies = 0;

    serve(QStringLiteral("/sub/service"), {{"preset", "error_page"}});
    EXPECT_TRUE(errorOf(refresh()).contains(QStringLiteral("status 502")));
    EXPECT_EQ(config.profiles(), before);
    EXPECT_EQ(fileOf(before.first().id), file);
    EXPECT_EQ(applies, 0);
    EXPECT_FALSE(refreshed);

    // An apply that fails stops before the refreshed callback.
    serve(QStringLiteral("/sub/service"), {{"preset", "good"}});
    manager->setApplyProfile(
        [](const Done<> &done) { done(failed(QStringLiteral("core said no"))); });
    EXPECT_EQ(errorOf(refresh()), QStringLiteral("core said no"));
    EXPECT_FALSE(refreshed);
}
