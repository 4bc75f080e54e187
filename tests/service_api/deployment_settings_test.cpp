#include "service_api/deployment_settings.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace talv {
namespace {

TEST(DeploymentSettings, OverridesMustBeHttpsOrLoopbackAndKeysAreNeverBuiltIn)
{
    const DeploymentSettings defaults = DeploymentSettings::builtInDefaults();
    EXPECT_TRUE(defaults.rsaKeyFile.isEmpty());
    EXPECT_TRUE(defaults.imageKeyFile.isEmpty());
    EXPECT_TRUE(defaults.readImageKey().isEmpty());
    EXPECT_TRUE(defaults.apiOrigin.startsWith(QStringLiteral("https://")));

    DeploymentSettings settings = defaults;
    settings.applyJson(QJsonObject{{"apiOrigin", "https://api.example.net/"},
                                   {"geoIpOrigin", "http://geo.example.net"},
                                   {"remoteDocumentUrl", "http://127.0.0.1:8080/config.json"}});
    EXPECT_EQ(settings.apiBaseUrl(), QStringLiteral("https://api.example.net/api/v1"));
    EXPECT_EQ(settings.geoIpOrigin, defaults.geoIpOrigin); // plain http outside: ignored
    EXPECT_EQ(settings.remoteDocumentUrl, QStringLiteral("http://127.0.0.1:8080/config.json"));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TALV_API_ORIGIN"), QStringLiteral("http://localhost:9000"));
    environment.insert(QStringLiteral("TALV_SUBSCRIPTION_ORIGIN"),
                       QStringLiteral("ftp://sub.example.net"));
    environment.insert(QStringLiteral("TALV_IMAGE_KEY"), QStringLiteral(" 1234567890123456 "));
    environment.insert(QStringLiteral("TALV_RSA_KEY_FILE"),
                       QStringLiteral("/etc/talvero/endpoints.pem"));
    settings.applyEnvironment(environment);
    EXPECT_EQ(settings.apiBaseUrl(), QStringLiteral("http://localhost:9000/api/v1"));
    EXPECT_EQ(settings.subscriptionOrigin, defaults.subscriptionOrigin);
    EXPECT_EQ(settings.readImageKey(), QByteArray("1234567890123456"));
    EXPECT_EQ(settings.rsaKeyFile, QStringLiteral("/etc/talvero/endpoints.pem"));
}

TEST(DeploymentSettings, BrowserPagesAreHttpsOnly)
{
    const DeploymentSettings defaults = DeploymentSettings::builtInDefaults();
    EXPECT_TRUE(defaults.websiteUrl().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(defaults.shopPageUrl().endsWith(QStringLiteral("/user/product")));

    // Not even loopback http: these addresses go to the user's browser.
    DeploymentSettings settings = defaults;
    settings.applyJson(QJsonObject{{"websiteOrigin", "http://127.0.0.1:8080"},
                                   {"shopOrigin", "https://shop.example.net/"}});
    EXPECT_EQ(settings.websiteUrl(), defaults.websiteUrl());
    EXPECT_EQ(settings.shopPageUrl(), QStringLiteral("https://shop.example.net/user/product"));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TALV_WEBSITE_ORIGIN"),
                       QStringLiteral("https://www.example.net"));
    environment.insert(QStringLiteral("TALV_SHOP_ORIGIN"), QStringLiteral("javascript:alert(1)"));
    settings.applyEnvironment(environment);
    EXPECT_EQ(settings.websiteUrl(), QStringLiteral("https://www.example.net"));
    EXPECT_EQ(settings.shopPageUrl(), QStringLiteral("https://shop.example.net/user/product"));
}

} // namespace
} // namespace talv
