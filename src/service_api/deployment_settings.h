#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

namespace talv {

// Where the outside services live and where the deployment keeps its keys. The defaults come from
// the build (generated header); a JSON settings file and then the environment override them:
//
//   file: $TALV_DEPLOYMENT_FILE, else "deployment.json" beside the program, with the keys
//         "apiOrigin", "subscriptionOrigin", "remoteDocumentUrl", "geoIpOrigin", "websiteOrigin",
//         "shopOrigin", "rsaKeyFile", "imageKeyFile", "installerPublisher"
//   environment: TALV_API_ORIGIN, TALV_SUBSCRIPTION_ORIGIN, TALV_REMOTE_DOCUMENT_URL,
//         TALV_GEOIP_ORIGIN, TALV_WEBSITE_ORIGIN, TALV_SHOP_ORIGIN, TALV_RSA_KEY_FILE,
//         TALV_IMAGE_KEY_FILE, TALV_IMAGE_KEY (the key itself), TALV_INSTALLER_PUBLISHER
//
// Addresses must be https, or http on a loopback host; the pages opened in the user's browser
// (website, shop) must be https. Any other override is ignored with a log line. Keys are never part
// of the program: they are read from the named files when needed.
struct DeploymentSettings
{
    QString apiOrigin;          // scheme and host (and port) of the service API
    QString subscriptionOrigin; // scheme and host of subscription links, no trailing slash
    QString remoteDocumentUrl;  // the enciphered remote endpoint document
    QString geoIpOrigin;        // the IP-country lookup; its path "/geoip/" is fixed
    QString websiteOrigin;      // the service website opened in the browser (https only)
    QString shopOrigin;         // the shop's web host; its product page is "/user/product"
    QString rsaKeyFile;         // PEM file of the RSA private key (PKCS#1 or PKCS#8)
    QString imageKeyFile;       // file whose trimmed content is the image key
    QByteArray imageKey;        // the image key given directly; wins over imageKeyFile
    // The name on the code-signing certificate a downloaded installer must carry before it is
    // started. Empty by default: then no installer is ever started.
    QString installerPublisher;

    // The service API base URL: the origin followed by "/api/v1".
    [[nodiscard]] QString apiBaseUrl() const;

    // The service website and the shop's product page, as opened in the browser.
    [[nodiscard]] QString websiteUrl() const;
    [[nodiscard]] QString shopPageUrl() const;

    // The image key: `imageKey`, else the trimmed content of `imageKeyFile`; empty when neither.
    [[nodiscard]] QByteArray readImageKey() const;
    // The PEM text of `rsaKeyFile`; empty when it is not set or cannot be read.
    [[nodiscard]] QByteArray readRsaKeyPem() const;

    [[nodiscard]] static DeploymentSettings builtInDefaults();
    // Defaults, then the settings file, then the environment.
    [[nodiscard]] static DeploymentSettings
    load(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    void applyJson(const QJsonObject &object);
    void applyEnvironment(const QProcessEnvironment &environment);
};

// The settings of this process, loaded at first use; tests may assign to it.
DeploymentSettings &deploymentSettings();

} // namespace talv
