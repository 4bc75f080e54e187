#pragma once

#include "records/enums.h"
#include "service_api/update_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

class UpdateApi;

// One update check: asks the service for the newest installer, compares its version with the
// running one, asks the screens for the update dialog of the device's form, and on "立即升级"
// downloads the installer into the documents folder and starts it. Where the installer cannot
// run, a newer version is told in a toast naming the website, and nothing is downloaded.
//
// It belongs to the update controller and deletes itself when its work is over: after the
// answer when there is nothing to offer, after the installer was tried, or when its dialog
// closes without a download.
class UpdateChecker final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        TalvDeviceType deviceType = TalvDeviceType::windows_pc;
        QString localVersion;    // the running application's version
        QString publisher;       // who must have signed the installer
        QString documentsFolder; // empty: the application's documents folder
        // The system can run the service's installer (a Windows program); elsewhere a newer
        // version is only announced, with the website to get it from.
        bool runsInstaller = true;
    };

    static QString installerFileName() { return QStringLiteral("TALVERO.exe"); }

    // Options of this process: the device type, the package's version, the deployment's
    // publisher and whether this system runs the installer.
    [[nodiscard]] static Options currentOptions();

    UpdateChecker(UpdateApi &api, UpdateController &controller, Options options);

    // Starts the version request; `result` (the tools page closes its loading overlay with it)
    // runs exactly once, before any toast or dialog, whatever the outcome.
    void check(std::function<void()> result = {});

    // The service offers `version` at `url`.
    void onVersionResult(bool force, const QString &version, const QString &url);
    // "立即升级": downloads `url` to the documents folder as TALVERO.exe and starts it.
    void startDownload(const QString &url);
    void onProgress(double progress);
    // The screens' update dialog closed (or was replaced); without a running download the
    // checker's work is over.
    void release();
    // "下次一定", also while the installer downloads: a running download is abandoned (nothing
    // of it stays) and the checker's work is over.
    void postpone();

    [[nodiscard]] bool isDownloading() const { return m_downloading; }

private:
    void callResult();
    void onDownloadEnded(const QString &path, bool ok);
    void finish();

    QPointer<UpdateApi> m_api;
    QPointer<UpdateController> m_controller;
    Options m_options;
    std::function<void()> m_result;
    bool m_resultCalled = false;
    bool m_downloading = false;
    bool m_finished = false;
};

// The dialog of a device form: television, desktop (windows_pc, macos_pc), else phone.
[[nodiscard]] UpdateDialogForm updateDialogFormFor(TalvDeviceType type);

} // namespace talv
