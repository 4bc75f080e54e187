#include "records/app_utils.h"
#include "records/config.h"
#include "records/support/record_test_support.h"

#include "support/test_sealer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

Profile profile(const char *id, std::optional<QString> label = std::nullopt)
{
    Profile p;
    p.id = QLatin1String(id);
    p.label = std::move(label);
    p.autoUpdateDuration = Profile::oneDay;
    return p;
}

QStringList labels(const Config &config)
{
    QStringList out;
    for (const Profile &p : config.profiles())
        out << p.label.value_or(QStringLiteral("<none>"));
    return out;
}

const QByteArray kCreatedJson =
    R"({"appSetting":{"locale":null,"onlyStatisticsProxy":false,"autoLaunch":false,"silentLaunch":false,)"
    R"("autoRun":false,"openLogs":false,"closeConnections":true,)"
    R"("testUrl":"http://cp.cloudflare.com/generate_204","isAnimateToPage":false,"autoCheckUpdate":true,)"
    R"("showLabel":false,"disclaimerAccepted":false,"minimizeOnExit":true,"hidden":false},)"
    R"("profiles":[],"currentProfileId":null,"isAccessControl":false,)"
    R"("accessControl":{"mode":"rejectSelected","acceptList":[],"rejectList":[],"sort":"none",)"
    R"("isFilterSystemApp":true},"dav":null,)"
    R"("windowProps":{"width":1000.0,"height":680.0,"top":null,"left":null},)"
    R"("vpnProps":{"enable":true,"systemProxy":true,"ipv6":false,"allowBypass":true},)"
    R"("networkProps":{"systemProxy":true,"bypassDomain":["*baidu.com","*bdstatic.com","*taobao.com",)"
    R"("api.weixin.qq.com","*alicdn.com","localhost","*.local","127.*","10.*","172.16.*","172.17.*",)"
    R"("172.18.*","172.19.*","172.20.*","172.21.*","172.22.*","172.23.*","172.24.*","172.25.*",)"
    R"("172.26.*","172.27.*","172.28.*","172.29.*","172.30.*","172.31.*","192.168.*"]},)"
    R"("overrideDns":true,"hotKeyActions":[],)"
    R"("proxiesStyle":{"type":"tab","sortType":"none","layout":"standard","iconStyle":"standard",)"
    R"("cardType":"expand","iconMap":{}},)"
    R"("themeProps":{"primaryColor":4286141768,"themeMode":"system","prueBlack":false,"fontFamily":"miSans"}})";

} // namespace

TEST(ConfigHolder, CreatedJsonAndText)
{
    const Config config;
    EXPECT_EQ(config.toJson().toJsonText(), kCreatedJson);
    EXPECT_EQ(
        config.toText(),
        QStringLiteral(
            "Config{_appSetting: AppSetting(locale: null, onlyStatisticsProxy: false, autoLaunch: "
            "false, "
            "silentLaunch: false, autoRun: false, openLogs: false, closeConnections: true, "
            "testUrl: http://cp.cloudflare.com/generate_204, isAnimateToPage: false, "
            "autoCheckUpdate: true, "
            "showLabel: false, disclaimerAccepted: false, minimizeOnExit: true, hidden: false), "
            "_profiles: [], _currentProfileId: null, _isAccessControl: false, "
            "_accessControl: AccessControl(mode: AccessControlMode.rejectSelected, acceptList: [], "
            "rejectList: [], sort: AccessSortType.none, isFilterSystemApp: true), _dav: null, "
            "_windowProps: WindowProps(width: 1000.0, height: 680.0, top: null, left: null), "
            "_themeProps: ThemeProps(primaryColor: 4286141768, themeMode: ThemeMode.system, "
            "prueBlack: false, fontFamily: FontFamily.miSans), "
            "_vpnProps: VpnProps(enable: true, systemProxy: true, ipv6: false, allowBypass: true), "
            "_networkProps: NetworkProps(systemProxy: true, bypassDomain: [*baidu.com, "
            "*bdstatic.com, "
            "*taobao.com, api.weixin.qq.com, *alicdn.com, localhost, *.local, 127.*, 10.*, "
            "172.16.*, "
            "172.17.*, 172.18.*, 172.19.*, 172.20.*, 172.21.*, 172.22.*, 172.23.*, 172.24.*, "
            "172.25.*, 172.26.*, 172.27.*, 172.28.*, 172.29.*, 172.30.*, 172.31.*, 192.168.*]), "
            "_overrideDns: "
            "true, "
            "_hotKeyActions: [], _proxiesStyle: ProxiesStyle(type: ProxiesType.tab, "
            "sortType: ProxiesSortType.none, layout: ProxiesLayout.standard, "
            "iconStyle: ProxiesIconStyle.standard, cardType: ProxyCardType.expand, iconMap: {})}"));
}

TEST(ConfigHolder, ReadingDefaultsAndFallbacks)
{
    const auto read = Config::fromJson(object(R"({"accessControl":{}})"));
    const Config created;
    QByteArray expected = kCreatedJson;
    expected.replace(R"("overrideDns":true)", R"("overrideDns":false)");
    EXPECT_EQ(read->toJson().toJsonText(), expected);
    EXPECT_FALSE(read->overrideDns());

    // Whatever is stored, the animation flag reads as false.
    const auto animated =
        Config::fromJson(object(R"({"accessControl":{},"appSetting":{"isAnimateToPage":true}})"));
    EXPECT_FALSE(animated->appSetting().isAnimateToPage);

    // A theme that cannot be read falls back to the default; the rest is still read.
    const auto theme = Config::fromJson(
        object(R"({"accessControl":{},"themeProps":{"themeMode":"night"},"overrideDns":true})"));
    EXPECT_EQ(theme->themeProps(), defaultThemeProps());
    EXPECT_TRUE(theme->overrideDns());

    const auto stored = Config::fromJson(object(R"({"accessControl":{},"isAccessControl":true})"));
    EXPECT_TRUE(stored->isAccessControl());
    EXPECT_EQ(stored->toJson().value(QStringLiteral("isAccessControl")), JsonValue(false));
}

TEST(ConfigHolder, ReadFailures)
{
    const test::TestSealer sealer;
    struct Case
    {
        const char *json;
        const char *message;
    };
    const Case cases[] = {
        {R"({})", R"(missing required key "accessControl")"},
        {R"({"accessControl":null})", R"(missing required key "accessControl")"},
        {R"({"accessControl":[]})", "expected an object, got a list"},
        {R"({"accessControl":{},"dav":{"uri":"u","user":"me"}})",
         R"(missing required key "password")"},
        {R"({"accessControl":{},"dav":"x"})", "expected an object, got a text"},
        {R"({"accessControl":{},"themeProps":"dark"})", "expected an object, got a text"},
        {R"({"accessControl":{},"profiles":{}})", "expected a list, got an object"},
        {R"({"accessControl":{},"profiles":["p"]})", "expected an object, got a text"},
        {R"({"accessControl":{},"profiles":[{"id":"1"}]})",
         R"(missing required key "autoUpdateDuration")"},
        {R"({"accessControl":{},"hotKeyActions":[{"key":1}]})",
         "A value must be provided. Supported values: start, view, mode, proxy, tun"},
        {R"({"accessControl":{},"currentProfileId":1})", "expected a text, got a number"},
        {R"({"accessControl":{},"overrideDns":"no"})", "expected a flag, got a text"},
        {R"({"accessControl":{},"windowProps":{"width":true}})", "expected a number, got a flag"},
        {R"({"accessControl":{},"appSetting":[]})", "expected an object, got a list"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { (void)Config::fromJson(object(c.json)); }).toStdString(), c.message)
            << c.json;
}

TEST(ConfigHolder, RoundTripKeepsEverythingButTheAccessControlFlag)
{
    const test::TestSealer sealer;
    Config config;
    Profile p = Profile::fromUrl(QStringLiteral("https://sub.test/a"));
    p.label = QStringLiteral("Home");
    p.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("HK 1")}};
    config.setProfile(p);
    config.setCurrentProfileId(p.id);
    config.setDav(DAV{QStringLiteral("https://dav.test/"), QStringLiteral("me"),
                      QStringLiteral("hunter2"), QStringLiteral("backup.zip")});
    config.setHotKeyActions(
        QList<HotKeyAction>{HotKeyAction{HotAction::view, 86, {KeyboardModifier::alt}}});
    config.setWindowProps(WindowProps{900, 600, 10, 20});

    const QByteArray stored = config.toJson().toJsonText();
    EXPECT_FALSE(stored.contains("hunter2"));
    const auto back = Config::fromJson(object(stored));
    EXPECT_EQ(back->toJson().toJsonText(), stored);
    EXPECT_EQ(back->toText(), config.toText());
    EXPECT_EQ(back->dav(), config.dav());
    EXPECT_EQ(back->profiles(), config.profiles());
    EXPECT_TRUE(config.toText().contains(QStringLiteral("password: ******")));
    EXPECT_FALSE(config.toText().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(config.toText().contains(QStringLiteral("sub.test")));
}

TEST(ConfigHolder, UnreadableDavReadsAsNone)
{
    // A password sealed for another user (or stored in clear) cannot be opened: the target is
    // dropped and the rest of the configuration is read.
    const test::TestSealer sealer;
    const auto config = Config::fromJson(object(
        R"({"accessControl":{},"dav":{"uri":"u","user":"me","password":"hunter2"},"overrideDns":true})"));
    EXPECT_FALSE(config->dav().has_value());
    EXPECT_TRUE(config->overrideDns());
}

TEST(ConfigHolder, SettersNotifyOnRealChangesOnly)
{
    Config config;
    QSignalSpy spy(&config, &Config::changed);
    struct Step
    {
        const char *what;
        std::function<void()> run;
        int notifications;
    };
    NetworkProps network = config.networkProps();
    network.systemProxy = false;
    ProxiesStyle style;
    style.iconMap = {{QStringLiteral("a"), QStringLiteral("1")},
                     {QStringLiteral("b"), QStringLiteral("2")}};
    ProxiesStyle sameStyle;
    sameStyle.iconMap = {{QStringLiteral("b"), QStringLiteral("2")},
                         {QStringLiteral("a"), QStringLiteral("1")}};
    const QList<Profile> profiles{profile("p1")};
    const Step steps[] = {
        {"same app setting", [&] { config.setAppSetting(defaultAppSetting()); }, 0},
        {"same window", [&] { config.setWindowProps(WindowProps()); }, 0},
        {"new window",
         [&] {
             config.setWindowProps(WindowProps{800, 600, std::nullopt, std::nullopt});
         },
         1},
        {"same network", [&] { config.setNetworkProps(NetworkProps()); }, 0},
        {"new network", [&] { config.setNetworkProps(network); }, 1},
        {"same dns flag", [&] { config.setOverrideDns(true); }, 0},
        {"new dns flag", [&] { config.setOverrideDns(false); }, 1},
        {"no dav", [&] { config.setDav(std::nullopt); }, 0},
        {"a dav",
         [&] {
             config.setDav(DAV{QStringLiteral("u"), QStringLiteral("me"), QStringLiteral("p")});
         },
         1},
        {"equal dav",
         [&] {
             config.setDav(DAV{QStringLiteral("u"), QStringLiteral("me"), QStringLiteral("p")});
         },
         0},
        {"same id", [&] { config.setCurrentProfileId(std::nullopt); }, 0},
        {"new id", [&] { config.setCurrentProfileId(QStringLiteral("p1")); }, 1},
        {"same theme", [&] { config.setThemeProps(defaultThemeProps()); }, 0},
        {"new style", [&] { config.setProxiesStyle(style); }, 1},
        {"same style, other map order", [&] { config.setProxiesStyle(sameStyle); }, 0},
        {"profiles", [&] { config.setProfiles(profiles); }, 1},
        {"the held list again", [&] { config.setProfiles(config.profileList()); }, 0},
        {"a new list of equal profiles", [&] { config.setProfiles(profiles); }, 1},
        {"hot keys", [&] { config.setHotKeyActions(QList<HotKeyAction>{HotKeyAction{}}); }, 1},
        {"the held hot keys", [&] { config.setHotKeyActions(config.hotKeyActionList()); }, 0},
        {"new equal hot keys",
         [&] { config.setHotKeyActions(QList<HotKeyAction>{HotKeyAction{}}); }, 1},
        {"a new empty list", [&] { config.setHotKeyActions(QList<HotKeyAction>()); }, 1},
        {"another new empty list", [&] { config.setHotKeyActions(QList<HotKeyAction>()); }, 1},
        // No list at all stands for a new empty one, which the readers can still walk.
        {"no profiles list", [&] { config.setProfiles(ProfileList()); }, 1},
        {"no hot keys list", [&] { config.setHotKeyActions(HotKeyActionList()); }, 1},
    };
    for (const Step &step : steps) {
        spy.clear();
        step.run();
        EXPECT_EQ(spy.count(), step.notifications) << step.what;
    }
    ASSERT_TRUE(config.profileList() && config.hotKeyActionList());
    EXPECT_TRUE(config.profiles().isEmpty() && config.hotKeyActions().isEmpty());
    EXPECT_FALSE(config.currentProfile().has_value());
    EXPECT_TRUE(config.toJson().toJsonText().contains(R"("profiles":[])"));
}

TEST(ConfigHolder, PutAndSetProfile)
{
    Config config;
    QSignalSpy spy(&config, &Config::changed);
    config.putProfile(profile("p1", QStringLiteral("A")));
    config.putProfile(profile("p2", QStringLiteral("B")));
    EXPECT_EQ(spy.count(), 0);
    Profile updated = profile("p1", QStringLiteral("A"));
    updated.url = QStringLiteral("https://sub.test/1");
    updated.isUpdating = true;
    config.putProfile(updated);
    ASSERT_EQ(config.profiles().size(), 2);
    EXPECT_EQ(config.profiles().at(0).url, QStringLiteral("https://sub.test/1")); // kept its place
    EXPECT_FALSE(config.profiles().at(0).isUpdating);
    EXPECT_EQ(spy.count(), 0);

    config.setProfile(config.profiles().at(1));
    EXPECT_EQ(spy.count(), 1); // always, even for an equal profile
}

TEST(ConfigHolder, LabelsAreMadeUnique)
{
    Config config;
    for (const char *id : {"p1", "p2", "p3"})
        config.setProfile(profile(id, QStringLiteral("Home")));
    EXPECT_EQ(labels(config), (QStringList{"Home", "Home(1)", "Home(2)"}));
    config.setProfile(profile("p2", QStringLiteral("Home(1)")));
    EXPECT_EQ(labels(config), (QStringList{"Home", "Home(1)", "Home(2)"}));

    // Without a label a profile goes by its id, unless another profile shows that text.
    config.setProfile(profile("p4"));
    EXPECT_EQ(labels(config).last(), QStringLiteral("<none>"));
    config.setProfile(profile("p5", QStringLiteral("p6")));
    config.setProfile(profile("p6"));
    EXPECT_EQ(labels(config).last(), QStringLiteral("p6(1)"));

    // A header may carry any number; counting up never fails.
    config.setProfile(profile("p7", QStringLiteral("Sub(99999999999999999999)")));
    config.setProfile(profile("p8", QStringLiteral("Sub(99999999999999999999)")));
    EXPECT_EQ(labels(config).last(), QStringLiteral("Sub(100000000000000000000)"));
}

TEST(ConfigHolder, NextLabel)
{
    const std::pair<const char *, const char *> cases[] = {
        {"A", "A(1)"},
        {"A(1)", "A(2)"},
        {"x(9)", "x(10)"},
        {"x(99)", "x(100)"},
        {"x(007)", "x(8)"},
        {"x(0)", "x(1)"},
        {"x()", "x()(1)"},
        {"(5)", "(6)"},
        {"x(5) ", "x(5) (1)"},
        {"x(5)\n", "x(5)\n(1)"},
        {"x(-5)", "x(-5)(1)"},
        {"x(1a)", "x(1a)(1)"},
        {"", "(1)"},
        {"x(9223372036854775807)", "x(9223372036854775808)"},
        {"x(99999999999999999999999999)", "x(100000000000000000000000000)"},
    };
    for (const auto &[text, next] : cases)
        EXPECT_EQ(AppUtils::nextLabel(QString::fromUtf8(text)), QString::fromUtf8(next)) << text;
}

TEST(ConfigHolder, ProfileLookups)
{
    Config config;
    Profile p1 = profile("p1");
    p1.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("HK 1")}};
    config.setProfile(p1);
    config.setProfile(profile("p2"));

    EXPECT_FALSE(config.getProfile(std::nullopt));
    EXPECT_EQ(config.getProfile(QStringLiteral("p2"))->id, QStringLiteral("p2"));
    // An id that names no profile gives nothing rather than an error.
    EXPECT_FALSE(config.getProfile(QStringLiteral("gone")));
    EXPECT_TRUE(config.currentSelectedMap().isEmpty());

    config.setCurrentProfileId(QStringLiteral("gone"));
    EXPECT_FALSE(config.currentProfile());
    EXPECT_FALSE(config.getCurrentProfile());
    EXPECT_TRUE(config.currentSelectedMap().isEmpty());

    config.setCurrentProfileId(QStringLiteral("p1"));
    EXPECT_EQ(config.getCurrentProfile(), p1);
    EXPECT_EQ(config.currentSelectedMap(), p1.selectedMap);
}

TEST(ConfigHolder, UpdateCurrentGroupName)
{
    Config config;
    QSignalSpy spy(&config, &Config::changed);
    config.updateCurrentGroupName(QStringLiteral("GLOBAL"));
    EXPECT_EQ(spy.count(), 0);

    config.putProfile(profile("p1", QStringLiteral("A")));
    config.putProfile(profile("p2", QStringLiteral("B")));
    config.setCurrentProfileId(QStringLiteral("p2"));
    spy.clear();
    config.updateCurrentGroupName(QStringLiteral("GLOBAL"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(config.profiles().at(1).currentGroupName, QStringLiteral("GLOBAL"));
    EXPECT_EQ(config.profiles().at(1).label, QStringLiteral("B"));
    config.updateCurrentGroupName(QStringLiteral("GLOBAL"));
    EXPECT_EQ(spy.count(), 1);
    config.updateCurrentGroupName(QStringLiteral("Proxy"));
    EXPECT_EQ(spy.count(), 2);
}

TEST(ConfigHolder, ProfilesMadeInOneMillisecondAreBothKept)
{
    Config config;
    const Profile a = Profile::fromUrl(QStringLiteral("https://sub.test/a"));
    const Profile b = Profile::fromUrl(QStringLiteral("https://sub.test/b"));
    config.setProfile(a);
    config.setProfile(b);
    EXPECT_EQ(config.profiles().size(), 2);
}
