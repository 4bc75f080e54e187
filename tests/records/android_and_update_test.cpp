#include "records/android_vpn_options.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/core_state.h"
#include "records/public_cidr_list.h"
#include "records/support/record_test_support.h"
#include "records/update_config_params.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace talv;

namespace {

using test::object;

Profile profile(const char *id, std::optional<QString> label)
{
    Profile p;
    p.id = QString::fromLatin1(id);
    p.label = std::move(label);
    p.selectedMap = {{QStringLiteral("节点选择"), QStringLiteral("香港 01")}};
    return p;
}

} // namespace

TEST(UpdateFromConfig, ProfileIdAndSelections)
{
    ClashConfig clash;
    Config config;
    config.setProfiles(QList<Profile>{profile("1", QStringLiteral("main"))});

    struct Case
    {
        std::optional<QString> currentId;
        const char *profileId;
        qsizetype selections;
    };
    const Case cases[] = {
        {std::nullopt, "", 0},
        {QStringLiteral("404"), "404", 0},
        {QStringLiteral("1"), "1", 1},
    };
    for (const Case &c : cases) {
        config.setCurrentProfileId(c.currentId);
        const UpdateConfigParams update = UpdateConfigParams::fromConfig(config, clash, true);
        const JsonValue json = update.toJson();
        EXPECT_EQ(json.value(QStringLiteral("profile-id")), JsonValue(c.profileId));
        const JsonValue params = json.value(QStringLiteral("params"));
        EXPECT_EQ(qsizetype(params.value(QStringLiteral("selected-map")).toObject().size()),
                  c.selections);
        EXPECT_EQ(params.value(QStringLiteral("is-compatible")), JsonValue(true));
        EXPECT_EQ(params.value(QStringLiteral("is-patch")), JsonValue(true));
        EXPECT_EQ(params.value(QStringLiteral("test-url")), JsonValue(config.appSetting().testUrl));
        EXPECT_EQ(params.value(QStringLiteral("override-dns")), JsonValue(config.overrideDns()));
        EXPECT_EQ(update.config, &clash);
    }
    EXPECT_FALSE(UpdateConfigParams::fromConfig(config, clash, false).params.isPatch);
}

TEST(CoreStateRecord, QuickStartFill)
{
    ClashConfig clash;
    clash.setIncludeRouteAddress({QStringLiteral("10.0.0.0/8")});
    Config config;
    config.setProfiles(
        QList<Profile>{profile("1", std::nullopt), profile("2", QStringLiteral("work"))});

    struct Case
    {
        std::optional<QString> currentId;
        RouteMode routeMode;
        const char *name;
        QList<QString> routes;
    };
    const Case cases[] = {
        {std::nullopt, RouteMode::config, "", {QStringLiteral("10.0.0.0/8")}},
        {QStringLiteral("1"), RouteMode::config, "1", {QStringLiteral("10.0.0.0/8")}},
        {QStringLiteral("2"), RouteMode::bypassPrivate, "work", publicCidrList()},
        {QStringLiteral("gone"), RouteMode::bypassPrivate, "gone", publicCidrList()},
    };
    for (const Case &c : cases) {
        config.setCurrentProfileId(c.currentId);
        clash.setRouteMode(c.routeMode);
        const CoreState state = CoreState::fromConfig(config, clash);
        EXPECT_EQ(state.currentProfileName.toStdString(), c.name);
        EXPECT_EQ(state.routeAddress, c.routes);
        EXPECT_EQ(state.bypassDomain, config.networkProps().bypassDomain);
        EXPECT_EQ(state.enable, config.vpnProps().enable);
        const JsonValue json = state.toJson();
        EXPECT_TRUE(json.value(QStringLiteral("accessControl")).isNull());
        EXPECT_EQ(json.value(QStringLiteral("routeAddress")).toArray().size(),
                  size_t(c.routes.size()));
    }
    CoreState state;
    state.bypassDomain = {QStringLiteral("localhost")};
    EXPECT_EQ(
        state.toJson().toJsonText(),
        QByteArray(
            R"({"enable":false,"accessControl":null,"currentProfileName":"","allowBypass":false,)"
            R"("systemProxy":false,"bypassDomain":["localhost"],"routeAddress":[],"ipv6":false})"));
    EXPECT_EQ(state.toText(),
              QStringLiteral("CoreState(enable: false, accessControl: null, currentProfileName: , "
                             "allowBypass: false, systemProxy: false, bypassDomain: [localhost], "
                             "routeAddress: [], ipv6: false)"));
}

TEST(AndroidVpnOptionsRecord, ReadingTable)
{
    const QByteArray full =
        R"({"enable":true,"port":7890.0,"allowBypass":false,"systemProxy":true,"bypassDomain":["a"],)"
        R"("ipv4Address":"172.19.0.1/30","ipv6Address":"fdfe::1/126","routeAddress":[],"dnsServerAddress":"172.19.0.2"})";
    const AndroidVpnOptions read = AndroidVpnOptions::fromJson(object(full));
    EXPECT_EQ(read.port, 7890);
    EXPECT_FALSE(read.accessControl.has_value());
    EXPECT_EQ(AndroidVpnOptions::fromJson(object(read.toJson().toJsonText())), read);

    QByteArray withAccess = full;
    withAccess.replace(
        R"("enable":true,)",
        R"("enable":true,"accessControl":{"mode":"acceptSelected","acceptList":["x"]},)");
    const AndroidVpnOptions access = AndroidVpnOptions::fromJson(object(withAccess));
    ASSERT_TRUE(access.accessControl.has_value());
    EXPECT_EQ(access.accessControl->mode, AccessControlMode::acceptSelected);
    EXPECT_EQ(AndroidVpnOptions::fromJson(object(access.toJson().toJsonText())), access);
    EXPECT_NE(access, read);

    const std::pair<const char *, const char *> failing[] = {
        {R"("dnsServerAddress":"172.19.0.2")", R"("other":1)"},
        {R"("port":7890.0)", R"("port":"7890")"},
        {R"("port":7890.0)", R"("port":1e20)"},
        {R"("routeAddress":[])", R"("routeAddress":[1])"},
        {R"("enable":true)", R"("enable":1)"},
        {R"("enable":true)", R"("enable":true,"accessControl":[])"},
        {R"("enable":true)", R"("enable":true,"accessControl":{"mode":"all"})"},
    };
    for (const auto &[from, to] : failing) {
        QByteArray json = full;
        json.replace(from, to);
        EXPECT_THROW((void)AndroidVpnOptions::fromJson(object(json)), RecordError)
            << json.constData();
    }
    EXPECT_TRUE(read.toText().startsWith(QStringLiteral(
        "AndroidVpnOptions(enable: true, port: 7890, accessControl: null, allowBypass: false, ")));
}
