#pragma once

#include "base/done.h"
#include "service_api/api_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace talv {

class InstallerLauncher;

// The service side of a self-update: the version request, the installer download and the start
// of the downloaded installer. Holds no state of a check.
class UpdateApi final : public QObject
{
    Q_OBJECT
public:
    using ResultCallback =
        std::function<void(bool force, const QString &version, const QString &url)>;
    using ProgressCallback = std::function<void(double fraction)>;

    // Tokens come from the account service on `client`.
    explicit UpdateApi(ApiClient &client, QObject *parent = nullptr);
    ~UpdateApi() override;

    void setTokenSource(ApiClient::TokenSource source) { m_tokenSource = std::move(source); }

    // GET /user/version/windows. With status 200 and "ret" 1 the answer's installer address, the
    // version its file name carries and the force flag go to `onResult`; with any other "ret"
    // only `done` runs. Any other status, a failure, or an answer missing or mistyping a key runs
    // `done` and shows the error toast "更新失败： [UP01]". `done` runs at most once and never
    // together with `onResult` (whoever handles the result calls it).
    void checkVersion(std::function<void()> done, ResultCallback onResult);

    // Downloads `url` to `path` with the download client of its own (no time-out). Progress goes
    // to `progress` as received / total (negative while the total is unknown); `done` tells how
    // it ended. The download belongs to `owner` and is abandoned when `owner` is destroyed.
    void downloadInstaller(const QString &url, const QString &path, QObject *owner,
                           ProgressCallback progress, Done<> done);

    // Starts the installer at `path` elevated with "--install --silent", after its signature was
    // checked against `publisher`. A missing file shows "更新失败： [UP02]", a refused check
    // "[UP00]", a failed start "[UP03]". `done` runs when the start has been tried.
    void runInstallerElevated(const QString &path, const QString &publisher,
                              std::function<void()> done = {});

    // Tests: the installer launcher in place of the system's.
    void setInstallerLauncher(std::shared_ptr<InstallerLauncher> launcher);

private:
    QPointer<ApiClient> m_client;
    QNetworkAccessManager *m_network;
    ApiClient::TokenSource m_tokenSource;
    std::shared_ptr<InstallerLauncher> m_launcher;
};

} // namespace talv
