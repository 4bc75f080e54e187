#include "service_api/deployment_settings.h"
#include "service_api/log_category.h"

#include "deployment_defaults.h"
#include "service_api/url_policy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace talv {

namespace {

QString withoutTrailingSlashes(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// Stores an address override when it passes the address rule.
void setAddress(QString &target, const QString &name, const QString &value)
{
    const QString cleaned = withoutTrailingSlashes(value);
    if (!isSecureOrLoopbackUrl(cleaned)) {
        qCWarning(serviceApiLog).noquote()
            << "[Deployment] ignored" << name << "(needs https, or http on loopback)";
        return;
    }
    target = cleaned;
}

// Stores the address of a page opened in the user's browser: https with a host only.
void setBrowserAddress(QString &target, const QString &name, const QString &value)
{
    const QString cleaned = withoutTrailingSlashes(value);
    const QUrl url(cleaned, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCWarning(serviceApiLog).noquote()
            << "[Deployment] ignored" << name << "(needs an https address)";
        return;
    }
    target = cleaned;
}

QByteArray readWholeFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QString DeploymentSettings::apiBaseUrl() const
{
    return withoutTrailingSlashes(apiOrigin) + QStringLiteral("/api/v1");
}

QString DeploymentSettings::websiteUrl() const
{
    return withoutTrailingSlashes(websiteOrigin);
}

QString DeploymentSettings::shopPageUrl() const
{
    return withoutTrailingSlashes(shopOrigin) + QStringLiteral("/user/product");
}

QByteArray DeploymentSettings::readImageKey() const
{
    if (!imageKey.isEmpty())
        return imageKey;
    return readWholeFile(imageKeyFile).trimmed();
}

QByteArray DeploymentSettings::readRsaKeyPem() const
{
    return readWholeFile(rsaKeyFile);
}

DeploymentSettings DeploymentSettings::builtInDefaults()
{
    DeploymentSettings settings;
    settings.apiOrigin = QStringLiteral(TALV_DEFAULT_API_ORIGIN);
    settings.subscriptionOrigin = QStringLiteral(TALV_DEFAULT_SUBSCRIPTION_ORIGIN);
    settings.remoteDocumentUrl = QStringLiteral(TALV_DEFAULT_REMOTE_DOCUMENT_URL);
    settings.geoIpOrigin = QStringLiteral(TALV_DEFAULT_GEOIP_ORIGIN);
    settings.websiteOrigin = QStringLiteral(TALV_DEFAULT_WEBSITE_ORIGIN);
    settings.shopOrigin = QStringLiteral(TALV_DEFAULT_SHOP_ORIGIN);
    settings.rsaKeyFile = QStringLiteral(TALV_DEFAULT_RSA_KEY_FILE);
    settings.imageKeyFile = QStringLiteral(TALV_DEFAULT_IMAGE_KEY_FILE);
    settings.installerPublisher = QStringLiteral(TALV_DEFAULT_INSTALLER_PUBLISHER).trimmed();
    return settings;
}

void DeploymentSettings::applyJson(const QJsonObject &object)
{
    const auto text = [&](const char *key) { return object.value(QLatin1String(key)).toString(); };
    if (object.contains(QLatin1String("apiOrigin")))
        setAddress(apiOrigin, QStringLiteral("apiOrigin"), text("apiOrigin"));
    if (object.contains(QLatin1String("subscriptionOrigin")))
        setAddress(subscriptionOrigin, QStringLiteral("subscriptionOrigin"),
                   text("subscriptionOrigin"));
    if (object.contains(QLatin1String("remoteDocumentUrl")))
        setAddress(remoteDocumentUrl, QStringLiteral("remoteDocumentUrl"),
                   text("remoteDocumentUrl"));
    if (object.contains(QLatin1String("geoIpOrigin")))
        setAddress(geoIpOrigin, QStringLiteral("geoIpOrigin"), text("geoIpOrigin"));
    if (object.contains(QLatin1String("websiteOrigin")))
        setBrowserAddress(websiteOrigin, QStringLiteral("websiteOrigin"), text("websiteOrigin"));
    if (object.contains(QLatin1String("shopOrigin")))
        setBrowserAddress(shopOrigin, QStringLiteral("shopOrigin"), text("shopOrigin"));
    if (object.contains(QLatin1String("rsaKeyFile")))
        rsaKeyFile = text("rsaKeyFile");
    if (object.contains(QLatin1String("imageKeyFile")))
        imageKeyFile = text("imageKeyFile");
    if (object.contains(QLatin1String("installerPublisher")))
        installerPublisher = text("installerPublisher").trimmed();
}

void DeploymentSettings::applyEnvironment(const QProcessEnvironment &environment)
{
    const auto apply = [&](const char *name, auto &&store) {
        const QString key = QLatin1String(name);
        if (environment.contains(key))
            store(environment.value(key));
    };
    apply("TALV_API_ORIGIN",
          [&](const QString &v) { setAddress(apiOrigin, QStringLiteral("TALV_API_ORIGIN"), v); });
    apply("TALV_SUBSCRIPTION_ORIGIN", [&](const QString &v) {
        setAddress(subscriptionOrigin, QStringLiteral("TALV_SUBSCRIPTION_ORIGIN"), v);
    });
    apply("TALV_REMOTE_DOCUMENT_URL", [&](const QString &v) {
        setAddress(remoteDocumentUrl, QStringLiteral("TALV_REMOTE_DOCUMENT_URL"), v);
    });
    apply("TALV_GEOIP_ORIGIN", [&](const QString &v) {
        setAddress(geoIpOrigin, QStringLiteral("TALV_GEOIP_ORIGIN"), v);
    });
    apply("TALV_WEBSITE_ORIGIN", [&](const QString &v) {
        setBrowserAddress(websiteOrigin, QStringLiteral("TALV_WEBSITE_ORIGIN"), v);
    });
    apply("TALV_SHOP_ORIGIN", [&](const QString &v) {
        setBrowserAddress(shopOrigin, QStringLiteral("TALV_SHOP_ORIGIN"), v);
    });
    apply("TALV_RSA_KEY_FILE", [&](const QString &v) { rsaKeyFile = v; });
    apply("TALV_IMAGE_KEY_FILE", [&](const QString &v) { imageKeyFile = v; });
    apply("TALV_IMAGE_KEY", [&](const QString &v) { imageKey = v.trimmed().toUtf8(); });
    apply("TALV_INSTALLER_PUBLISHER", [&](const QString &v) { installerPublisher = v.trimmed(); });
}

DeploymentSettings DeploymentSettings::load(const QProcessEnvironment &environment)
{
    DeploymentSettings settings = builtInDefaults();
    QString file = environment.value(QStringLiteral("TALV_DEPLOYMENT_FILE"));
    if (file.isEmpty() && QCoreApplication::instance())
        file = QCoreApplication::applicationDirPath() + QStringLiteral("/deployment.json");
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(readWholeFile(file), &error);
        if (document.isObject())
            settings.applyJson(document.object());
        else
            qCWarning(serviceApiLog).noquote()
                << "[Deployment] settings file is no JSON object:" << file;
    }
    settings.applyEnvironment(environment);
    return settings;
}

DeploymentSettings &deploymentSettings()
{
    static DeploymentSettings settings = DeploymentSettings::load();
    return settings;
}

} // namespace talv
