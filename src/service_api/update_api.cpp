#include "service_api/update_api.h"
#include "service_api/log_category.h"

#include "platform/installer_launcher.h"
#include "service_api/api_endpoints.h"
#include "service_api/auth_service.h"
#include "service_api/error_codes.h"
#include "service_api/error_toasts.h"
#include "service_api/installer_download.h"
#include "service_api/installer_version.h"
#include "service_api/service_answer.h"

#include <QDebug>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace talv {

namespace {

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

void toastUpdateFailed(const QString &code)
{
    ErrorToasts::instance().show(formatCodedMessage(QStringLiteral("更新失败："), code));
}

// The launcher's outcome, or the error that ended it.
struct LaunchAttempt
{
    InstallerRun run;
    QString error; // not empty: the launcher failed with this error
};

} // namespace

UpdateApi::UpdateApi(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(&client), m_network(new QNetworkAccessManager(this)),
      m_launcher(InstallerLauncher::create())
{
    QPointer<ApiClient> target(&client);
    m_tokenSource = [target](std::function<void(std::optional<QString>)> done) {
        if (!target) {
            done(std::nullopt);
            return;
        }
        auto *auth = new AuthService(*target, target.data());
        auth->getValidToken([auth, done](const std::optional<QString> &token) {
            auth->deleteLater();
            done(token);
        });
    };
}

UpdateApi::~UpdateApi() = default;

void UpdateApi::setInstallerLauncher(std::shared_ptr<InstallerLauncher> launcher)
{
    m_launcher = std::move(launcher);
}

void UpdateApi::checkVersion(std::function<void()> done, ResultCallback onResult)
{
    const auto fail = [done] {
        if (done)
            done();
        toastUpdateFailed(error_code::UP01);
    };
    if (!m_client) {
        fail();
        return;
    }
    m_client->get(ApiEndpoints::windowsVersion().path, {}, this,
                  [done, onResult, fail](const ApiResult &result) {
                      if (!result.ok() || result.value().statusCode != 200) {
                          fail();
                          return;
                      }
                      const ApiResponse &response = result.value();
                      print(QStringLiteral("SD:Http获取当前软件版本信息：") + response.text());
                      const std::optional<JsonValue> answer = service_answer::objectOf(response);
                      if (!answer) {
                          fail();
                          return;
                      }
                      if (!service_answer::retIsOne(*answer)) {
                          if (done)
                              done();
                          return;
                      }
                      const JsonValue data = answer->value(QStringLiteral("data"));
                      const JsonValue url = data.value(QStringLiteral("download_url"));
                      const JsonValue force = data.value(QStringLiteral("force_update"));
                      const std::optional<QString> version =
                          url.isString() ? versionFromInstallerUrl(url.toString()) : std::nullopt;
                      if (!data.isObject() || !force.isBool() || !version) {
                          fail();
                          return;
                      }
                      if (onResult)
                          onResult(force.toBool(), *version, url.toString());
                  });
}

void UpdateApi::downloadInstaller(const QString &url, const QString &path, QObject *owner,
                                  ProgressCallback progress, Done<> done)
{
    const QUrl apiAddress(m_client ? m_client->currentBaseUrl() : QString());
    QPointer<QObject> alive(owner);
    QPointer<QNetworkAccessManager> network(m_network);
    m_tokenSource([=](std::optional<QString> token) {
        if (!alive || !network)
            return;
        InstallerDownload::Request request{QUrl(url.trimmed(), QUrl::StrictMode), path,
                                           std::move(token), apiAddress};
        auto *download = new InstallerDownload(*network, std::move(request), alive.data());
        download->start(
            [progress](qint64 received, qint64 total) {
                const double fraction = double(received) / double(total);
                print(QStringLiteral("下载ota的包进度百分比-------") + QString::number(fraction));
                if (progress)
                    progress(fraction);
            },
            [download, done](const Result<> &status) {
                download->deleteLater();
                if (!status)
                    print(QStringLiteral("[Update] installer download failed: ") +
                          status.error().message);
                if (done)
                    done(status);
            });
    });
}

void UpdateApi::runInstallerElevated(const QString &path, const QString &publisher,
                                     std::function<void()> done)
{
    if (!QFileInfo(path).isFile()) {
        toastUpdateFailed(error_code::UP02);
        print(QStringLiteral("错误：文件不存在 - ") + path);
        if (done)
            done();
        return;
    }
    std::shared_ptr<InstallerLauncher> launcher = m_launcher;
    const std::string file = path.toStdString();
    const std::string signer = publisher.toStdString();
    QtConcurrent::run([launcher, file, signer] {
        LaunchAttempt attempt;
        try {
            attempt.run = launcher->run(file, signer, {"--install", "--silent"});
        } catch (const std::exception &e) {
            attempt.error = QString::fromUtf8(e.what());
        } catch (...) {
            attempt.error = QStringLiteral("unknown error");
        }
        return attempt;
    }).then(this, [done](const LaunchAttempt &attempt) {
        if (!attempt.error.isEmpty()) {
            print(QStringLiteral("执行出错: ") + attempt.error);
            toastUpdateFailed(error_code::UP00);
        } else if (attempt.run.outcome == InstallerRun::Outcome::refused) {
            print(QStringLiteral("[Update] the installer was not started: ") +
                  QString::fromStdString(attempt.run.reason));
            toastUpdateFailed(error_code::UP00);
        } else if (attempt.run.outcome == InstallerRun::Outcome::launchFailed) {
            print(QStringLiteral("命令执行失败，退出码: ") +
                  QString::number(attempt.run.errorCode));
            print(QStringLiteral("错误详情: ") + QString::fromStdString(attempt.run.reason));
            toastUpdateFailed(error_code::UP03);
        } else {
            print(QStringLiteral("已成功触发管理员权限请求，请在弹出的UAC窗口中点击\"是\""));
        }
        if (done)
            done();
    });
}

} // namespace talv
