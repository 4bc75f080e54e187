#include "service_api/update_checker.h"
#include "service_api/log_category.h"

#include "base/app_path.h"
#include "base/device_type.h"
#include "base/package_info.h"
#include "service_api/deployment_settings.h"
#include "service_api/installer_version.h"
#include "service_api/overlay_requests.h"
#include "service_api/update_api.h"

#include <QDebug>

namespace talv {

namespace {

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

} // namespace

UpdateDialogForm updateDialogFormFor(TalvDeviceType type)
{
    if (type == TalvDeviceType::tv)
        return UpdateDialogForm::tv;
    if (type == TalvDeviceType::windows_pc || type == TalvDeviceType::macos_pc)
        return UpdateDialogForm::desktop;
    return UpdateDialogForm::phone;
}

UpdateChecker::Options UpdateChecker::currentOptions()
{
    Options options;
    options.deviceType = DeviceType::current();
    options.localVersion = PackageInfo::current().version;
    options.publisher = deploymentSettings().installerPublisher;
#ifdef Q_OS_WIN
    options.runsInstaller = true;
#else
    options.runsInstaller = false;
#endif
    return options;
}

UpdateChecker::UpdateChecker(UpdateApi &api, UpdateController &controller, Options options)
    : QObject(&controller), m_api(&api), m_controller(&controller), m_options(std::move(options))
{
}

void UpdateChecker::check(std::function<void()> result)
{
    m_result = std::move(result);
    if (!m_api) {
        callResult();
        finish();
        return;
    }
    QPointer<UpdateChecker> self(this);
    m_api->checkVersion(
        [self] {
            if (!self)
                return;
            self->callResult();
            self->finish();
        },
        [self](bool force, const QString &version, const QString &url) {
            if (self)
                self->onVersionResult(force, version, url);
        });
}

void UpdateChecker::callResult()
{
    if (m_resultCalled)
        return;
    m_resultCalled = true;
    if (m_result)
        m_result();
}

void UpdateChecker::onVersionResult(bool force, const QString &version, const QString &url)
{
    callResult();
    switch (compareVersions(version, m_options.localVersion)) {
    case VersionOrder::unreadable:
        print(QStringLiteral("[Update] the offered version cannot be compared: ") + version);
        finish();
        return;
    case VersionOrder::notNewer:
        OverlayRequests::instance().toast(QStringLiteral("当前已是最新版本"));
        finish();
        return;
    case VersionOrder::newer:
        break;
    }
    if (!m_options.runsInstaller) {
        // Nothing here could run the installer: the news and where to get it, nothing in the
        // way of the window, forced or not.
        print(QStringLiteral("[Update] version ") + version +
              QStringLiteral(" is out; its installer does not run on this system"));
        OverlayRequests::instance().toast(QStringLiteral("发现新版本") + version +
                                          QStringLiteral("，请前往官网下载：") +
                                          deploymentSettings().websiteUrl());
        finish();
        return;
    }
    if (!m_controller) {
        finish();
        return;
    }
    m_controller->requestDialog(this, updateDialogFormFor(m_options.deviceType), force, url,
                                version);
}

void UpdateChecker::startDownload(const QString &url)
{
    if (m_downloading || m_finished || !m_api)
        return;
    QString folder = m_options.documentsFolder;
    if (folder.isEmpty()) {
        try {
            folder = AppPath::documentsFolder();
        } catch (const PathError &e) {
            print(QStringLiteral("[Update] no documents folder: ") + QString::fromUtf8(e.what()));
            onDownloadEnded(QString(), false);
            return;
        }
    }
    const QString path = folder + QLatin1Char('/') + installerFileName();
    print(QStringLiteral("ota下载的软件包路径：") + path);
    m_downloading = true;
    if (m_controller)
        m_controller->setProgress(0.0);
    QPointer<UpdateChecker> self(this);
    m_api->downloadInstaller(
        url, path, this,
        [self](double progress) {
            if (self)
                self->onProgress(progress);
        },
        [self, path](const Result<> &status) {
            if (self)
                self->onDownloadEnded(path, status.ok());
        });
}

void UpdateChecker::onProgress(double progress)
{
    if (!m_controller)
        return;
    m_controller->setProgress(progress);
    if (progress >= 1.0) {
        m_controller->requestClose(UpdateController::dialogTag());
        m_controller->setUpdating(false);
    }
}

void UpdateChecker::onDownloadEnded(const QString &path, bool ok)
{
    m_downloading = false;
    // A download ends the dialog whether or not its length was known (only a known one reaches
    // 100 %).
    if (ok && m_controller && m_controller->updating()) {
        m_controller->requestClose(UpdateController::dialogTag());
        m_controller->setUpdating(false);
    }
    if (!ok) {
        if (m_controller) {
            m_controller->requestCloseTop();
            m_controller->setUpdating(false);
        }
        OverlayRequests::instance().toast(QStringLiteral("下载安装包失败"));
        finish();
        return;
    }
    if (!m_api) {
        finish();
        return;
    }
    QPointer<UpdateChecker> self(this);
    m_api->runInstallerElevated(path, m_options.publisher, [self] {
        if (self)
            self->finish();
    });
}

void UpdateChecker::release()
{
    if (!m_downloading)
        finish();
}

void UpdateChecker::postpone()
{
    if (m_downloading) {
        print(QStringLiteral("[Update] the download was given up"));
        m_downloading = false;
        if (m_controller)
            m_controller->setUpdating(false);
    }
    // Deleting the checker abandons its download and the partial file.
    finish();
}

void UpdateChecker::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    deleteLater();
}

} // namespace talv
