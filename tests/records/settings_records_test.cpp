#include "records/access_control.h"
#include "records/app_setting.h"
#include "records/dav.h"
#include "records/hot_key_action.h"
#include "records/network_props.h"
#include "records/proxies_style.h"
#include "records/support/record_test_support.h"
#include "records/theme_props.h"
#include "records/vpn_props.h"
#include "records/window_props.h"

#include "support/test_sealer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

template <class R> std::function<void(const char *)> reader()
{
    return [](const char *json) { (void)R::fromJson(object(json)); };
}

} // namespace

TEST(SettingsRecords, ReaderDefaultsDifferFromTheSharedDefaults)
{
    const AppSetting read = AppSetting::fromJson(QJsonObject());
    EXPECT_TRUE(read.isAnimateToPage);
    EXPECT_TRUE(read.closeConnections && read.autoCheckUpdate && read.minimizeOnExit);
    EXPECT_FALSE(read.locale.has_value());
    EXPECT_TRUE(read.testUrl.startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(read.testUrl.endsWith(QStringLiteral("/generate_204")));
    AppSetting shared = defaultAppSetting();
    EXPECT_FALSE(shared.isAnimateToPage);
    EXPECT_NE(shared, read);
    shared.isAnimateToPage = true;
    EXPECT_EQ(shared, read);

    const ThemeProps theme = ThemeProps::fromJson(QJsonObject());
    EXPECT_FALSE(theme.primaryColor.has_value());
    EXPECT_EQ(theme.fontFamily, FontFamily::system);
    EXPECT_EQ(defaultThemeProps().primaryColor, 0xFF795548u);
    EXPECT_EQ(defaultThemeProps().fontFamily, FontFamily::miSans);
    EXPECT_EQ(defaultThemeProps().toText(),
              QStringLiteral("ThemeProps(primaryColor: 4286141768, themeMode: ThemeMode.system, "
                             "prueBlack: false, fontFamily: FontFamily.miSans)"));

    EXPECT_EQ(NetworkProps::fromJson(QJsonObject()).bypassDomain.size(), 26);
    EXPECT_EQ(defaultBypassDomain().at(5), QStringLiteral("localhost"));
    EXPECT_EQ(defaultBypassDomain().last(), QStringLiteral("192.168.*"));
    EXPECT_TRUE(NetworkProps::fromJson(object(R"({"bypassDomain":[]})")).bypassDomain.isEmpty());

    EXPECT_EQ(AccessControl::fromJson(QJsonObject()), AccessControl());
    EXPECT_EQ(AccessControl().mode, AccessControlMode::rejectSelected);
    EXPECT_EQ(ProxiesStyle::fromJson(QJsonObject()), ProxiesStyle());
    EXPECT_EQ(VpnProps::fromJson(object(R"({"enable":null})")), VpnProps());
    EXPECT_EQ(VpnProps().toText(),
              QStringLiteral(
                  "VpnProps(enable: true, systemProxy: true, ipv6: false, allowBypass: true)"));
}

namespace {

// Whether a system proxy that gets `entries` as its bypass list lets `address` go direct: the
// entries are host patterns where "*" stands for any run of characters.
bool bypassed(const QList<QString> &entries, const QString &address)
{
    for (const QString &entry : entries) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(entry));
        if (pattern.match(address).hasMatch())
            return true;
    }
    return false;
}

} // namespace

TEST(SettingsRecords, BypassListKeepsThePrivateRangesAndNothingElse)
{
    const QList<QString> olderStored{QStringLiteral("localhost"), QStringLiteral("172.2*"),
                                     QStringLiteral("*.corp")};
    const struct
    {
        const char *address;
        bool direct;
    } cases[]{
        {"172.16.0.1", true},     {"172.20.0.1", true},   {"172.25.10.3", true},
        {"172.29.255.254", true}, {"172.31.1.1", true},   {"10.1.2.3", true},
        {"192.168.1.1", true},    {"172.2.0.1", false},   {"172.2.99.1", false},
        {"172.200.1.1", false},   {"172.255.0.1", false}, {"172.15.0.1", false},
        {"172.32.0.1", false},    {"8.8.8.8", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(bypassed(defaultBypassDomain(), address), c.direct);
        EXPECT_EQ(bypassed(bypassForSystem(defaultBypassDomain()), address), c.direct);
        // A list stored by an earlier version reaches the system without the over-wide entry.
        EXPECT_EQ(bypassed(bypassForSystem(olderStored), address),
                  address.startsWith(QLatin1String("172.2")) && c.direct);
    }
    EXPECT_EQ(bypassForSystem(olderStored).first(), QStringLiteral("localhost"));
    EXPECT_EQ(bypassForSystem(olderStored).last(), QStringLiteral("*.corp"));
    EXPECT_EQ(bypassForSystem(olderStored).size(), 12);
}

TEST(SettingsRecords, JsonKeysInFieldOrder)
{
    EXPECT_EQ(
        defaultAppSetting().toJson().toJsonText(),
        QByteArray(R"({"locale":null,"onlyStatisticsProxy":false,"autoLaunch":false,)"
                   R"("silentLaunch":false,"autoRun":false,"openLogs":false,)"
                   R"("closeConnections":true,"testUrl":"http://cp.cloudflare.com/generate_204",)"
                   R"("isAnimateToPage":false,"autoCheckUpdate":true,"showLabel":false,)"
                   R"("disclaimerAccepted":false,"minimizeOnExit":true,"hidden":false})"));
    EXPECT_EQ(
        AccessControl().toJson().toJsonText(),
        QByteArray(R"({"mode":"rejectSelected","acceptList":[],"rejectList":[],"sort":"none",)"
                   R"("isFilterSystemApp":true})"));
    EXPECT_EQ(WindowProps().toJson().toJsonText(),
              QByteArray(R"({"width":1000.0,"height":680.0,"top":null,"left":null})"));
    EXPECT_EQ(defaultThemeProps().toJson().toJsonText(),
              QByteArray(R"({"primaryColor":4286141768,"themeMode":"system","prueBlack":false,)"
                         R"("fontFamily":"miSans"})"));
    EXPECT_EQ(ProxiesStyle().toJson().toJsonText(),
              QByteArray(R"({"type":"tab","sortType":"none","layout":"standard",)"
                         R"("iconStyle":"standard","cardType":"expand","iconMap":{}})"));
}

TEST(SettingsRecords, ReadFailures)
{
    struct Case
    {
        std::function<void(const char *)> read;
        const char *json;
        const char *message;
    };
    const Case cases[] = {
        {reader<AppSetting>(), R"({"autoRun":"yes"})", "expected a flag, got a text"},
        {reader<AppSetting>(), R"({"locale":5})", "expected a text, got a number"},
        {reader<AccessControl>(), R"({"acceptList":["a",1]})", "expected a text, got a number"},
        {reader<AccessControl>(), R"({"mode":"all"})",
         "`all` is not one of the supported values: acceptSelected, rejectSelected"},
        {reader<AccessControl>(), R"({"sort":"size"})",
         "`size` is not one of the supported values: none, name, time"},
        {reader<WindowProps>(), R"({"width":"800"})", "expected a number, got a text"},
        {reader<NetworkProps>(), R"({"bypassDomain":"localhost"})", "expected a list, got a text"},
        {reader<ProxiesStyle>(), R"({"sortType":"size"})",
         "`size` is not one of the supported values: none, delay, name"},
        {reader<ProxiesStyle>(), R"({"iconMap":{"a":1}})", "expected a text, got a number"},
        {reader<ThemeProps>(), R"({"themeMode":"night"})",
         "`night` is not one of the supported values: system, light, dark"},
        {reader<ThemeProps>(), R"({"primaryColor":"red"})", "expected a whole number, got a text"},
        {reader<HotKeyAction>(), R"({"key":1})",
         "A value must be provided. Supported values: start, view, mode, proxy, tun"},
        {reader<HotKeyAction>(), R"({"action":"view","modifiers":["ctrl"]})",
         "`ctrl` is not one of the supported values: alt, capsLock, control, fn, meta, shift"},
        {reader<HotKeyAction>(), R"({"action":"view","key":1e30})", "number out of range: 1e+30"},
        {reader<DAV>(), R"({"uri":"u","user":"x"})", R"(missing required key "password")"},
        {reader<DAV>(), R"({"uri":"u","password":"p"})", R"(missing required key "user")"},
    };
    const test::TestSealer sealer;
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { c.read(c.json); }).toStdString(), c.message) << c.json;
}

TEST(SettingsRecords, NumbersConvertAsTheirFieldsSay)
{
    const WindowProps window = WindowProps::fromJson(object(R"({"width":800,"top":12})"));
    EXPECT_EQ(window.width, 800.0);
    EXPECT_EQ(window.height, 680.0);
    EXPECT_EQ(window.top, 12.0);
    EXPECT_FALSE(window.left.has_value());
    EXPECT_EQ(window.toJson().toJsonText(),
              QByteArray(R"({"width":800.0,"height":680.0,"top":12.0,"left":null})"));

    // Any number is a colour: cut to a whole number, then kept to its 32 ARGB bits.
    const struct
    {
        const char *json;
        quint32 colour;
    } colours[] = {
        {R"({"primaryColor":4286141768.9})", 0xFF795548u}, {R"({"primaryColor":-1})", 0xFFFFFFFFu},
        {R"({"primaryColor":-8630968.5})", 0xFF7C4D48u},   {R"({"primaryColor":4294967296})", 0u},
        {R"({"primaryColor":8581109064})", 0xFF795548u},
    };
    for (const auto &c : colours)
        EXPECT_EQ(ThemeProps::fromJson(object(c.json)).primaryColor, c.colour) << c.json;
    EXPECT_EQ(HotKeyAction::fromJson(object(R"({"action":"tun","key":65.7})")).key, 65);
}

TEST(SettingsRecords, HotKeyModifiersAreASet)
{
    const HotKeyAction action = HotKeyAction::fromJson(
        object(R"({"action":"mode","key":77,"modifiers":["control","control","shift"]})"));
    EXPECT_EQ(action.modifiers.size(), 2);
    EXPECT_EQ(action.toJson().toJsonText(),
              QByteArray(R"({"action":"mode","key":77,"modifiers":["control","shift"]})"));
    EXPECT_EQ(action.toText(),
              QStringLiteral("HotKeyAction(action: HotAction.mode, key: 77, "
                             "modifiers: {KeyboardModifier.control, KeyboardModifier.shift})"));

    const HotKeyAction reordered = HotKeyAction::fromJson(
        object(R"({"action":"mode","key":77,"modifiers":["shift","control"]})"));
    EXPECT_EQ(action, reordered);
    EXPECT_EQ(qHash(action), qHash(reordered));
    HotKeyAction other = reordered;
    other.modifiers.insert(KeyboardModifier::alt);
    EXPECT_NE(action, other);
}

TEST(SettingsRecords, RoundTripsCompareEqual)
{
    const test::TestSealer sealer;
    AppSetting app;
    app.locale = QStringLiteral("zh_CN");
    app.autoLaunch = true;
    app.testUrl = QStringLiteral("http://127.0.0.1/t");
    AccessControl access;
    access.mode = AccessControlMode::acceptSelected;
    access.acceptList = {QStringLiteral("b"), QStringLiteral("a")};
    access.sort = AccessSortType::time;
    WindowProps window{1280.5, 720, -3.25, 40};
    NetworkProps network{false, {QStringLiteral("*.example")}};
    ProxiesStyle style;
    style.layout = ProxiesLayout::tight;
    style.iconMap = {{QStringLiteral("g"), QStringLiteral("i.png")},
                     {QStringLiteral("h"), QString()}};
    ThemeProps theme{0x01020304u, ThemeMode::dark, true, FontFamily::twEmoji};
    HotKeyAction hot{HotAction::proxy, std::nullopt, {KeyboardModifier::meta}};
    DAV dav{QStringLiteral("https://dav.test/"), QStringLiteral("me"), QStringLiteral("pä ss"),
            QStringLiteral("b.zip")};

    const auto check = [](const auto &record) {
        using R = std::decay_t<decltype(record)>;
        const R back = R::fromJson(object(record.toJson()));
        EXPECT_EQ(back, record) << record.toText().toStdString();
        EXPECT_EQ(qHash(back), qHash(record));
    };
    check(app);
    check(access);
    check(window);
    check(network);
    check(style);
    check(theme);
    check(hot);
    check(dav);
    check(VpnProps{false, false, true, false});
}

TEST(DavRecord, PasswordIsMaskedAndStoredSealed)
{
    const test::TestSealer sealer;
    const QJsonObject stored{{QStringLiteral("uri"), QStringLiteral("https://dav.test/")},
                             {QStringLiteral("user"), QStringLiteral("me")},
                             {QStringLiteral("password"),
                              QString::fromLatin1(test::TestSealer::seal("hunter2").toBase64())}};
    const DAV dav = DAV::fromJson(stored);
    EXPECT_EQ(dav.password, QStringLiteral("hunter2"));
    EXPECT_EQ(dav.fileName, QStringLiteral("backup.zip"));
    EXPECT_EQ(dav.toText(),
              QStringLiteral(
                  "DAV(uri: https://dav.test/, user: me, password: ******, fileName: backup.zip)"));

    const QByteArray written = dav.toJson().toJsonText();
    EXPECT_FALSE(written.contains("hunter2"));
    EXPECT_EQ(written, QByteArray(R"({"uri":"https://dav.test/","user":"me","password":")") +
                           test::TestSealer::seal("hunter2").toBase64() +
                           R"(","fileName":"backup.zip"})");

    DAV other = dav;
    other.password = QStringLiteral("hunter3");
    EXPECT_NE(dav, other);
    EXPECT_EQ(dav.toText(), other.toText());
}

TEST(DavRecord, UnreadablePasswordGivesNoTarget)
{
    const QJsonObject clearText = object(R"({"uri":"u","user":"me","password":"hunter2"})");
    {
        const test::TestSealer sealer;
        EXPECT_FALSE(DAV::readStored(clearText).has_value());
        EXPECT_NE(errorOf([&] { (void)DAV::fromJson(clearText); }), QStringLiteral("<no error>"));
        EXPECT_FALSE(
            DAV::readStored(object(R"({"uri":"u","user":"me","password":""})")).has_value());
    }
    // Without a sealer nothing is written in clear, and nothing reads back.
    const DAV dav{QStringLiteral("u"), QStringLiteral("me"), QStringLiteral("hunter2"),
                  QStringLiteral("f")};
    const JsonValue json = dav.toJson();
    EXPECT_EQ(json.value(QStringLiteral("password")), JsonValue(QString()));
    EXPECT_FALSE(DAV::readStored(object(json)).has_value());
}
