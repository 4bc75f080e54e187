#include "control/account_flows.h"
#include "control/log_category.h"

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "service_api/account_state.h"
#include "service_api/deployment_settings.h"
#include "service_api/overlay_requests.h"
#include "service_api/plan_summary.h"

#include <QDebug>
#include <QList>
#include <QUrl>

#include <utility>

namespace talv {

namespace {

UpdateCheck &updateCheck()
{
    static UpdateCheck check;
    return check;
}

Result<> openInBrowser(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    UiServices *ui = UiServices::current();
    // Only https pages reach the browser, whatever the settings hold.
    const bool opened = url.isValid() && url.scheme() == QLatin1String("https") &&
                        !url.host().isEmpty() && ui && ui->openUrl(url);
    if (!opened)
        return failed(QStringLiteral("Could not launch ") + address);
    return succeeded();
}

} // namespace

void setUpdateCheck(UpdateCheck check)
{
    updateCheck() = std::move(check);
}

void runUpdateCheck(std::function<void()> resultStep)
{
    if (updateCheck())
        updateCheck()(std::move(resultStep));
    else if (resultStep)
        resultStep();
}

void fetchServiceProfile(ApiClient &client, Done<> done)
{
    OverlayRequests::instance().showLoading(QStringLiteral("正在获取配置信息..."),
                                            timings().profileOverlayTime);
    AppController *controller = GlobalState::instance().appController();
    if (!controller) {
        qCWarning(controlLog).noquote()
            << "[Account] no application controller to import the profile";
        if (done)
            done(succeeded());
        return;
    }
    controller->importServiceProfile(client, [done](const Result<> &status) {
        if (!status.ok())
            qCWarning(controlLog).noquote()
                << "[Account] service profile:" << status.error().message;
        if (done)
            done(succeeded());
    });
}

void refreshAccountServices(ApiClient &client, Done<> done)
{
    const auto thenCheck = [done](const Result<> &) {
        runUpdateCheck();
        if (done)
            done(succeeded());
    };
    if (AccountState::instance().planActive())
        fetchServiceProfile(client, thenCheck);
    else
        thenCheck(succeeded());
}

void initAccountOnHome(ApiClient &client, Done<bool> done)
{
    // A sign-out while the summary is on its way drops it: it belongs to the session that ended.
    PlanSummary::load(client, AccountState::instance().sessionScope(),
                      [&client, done](const Result<PlanSummary> &summary) {
                          if (!summary.ok()) {
                              if (done)
                                  done(false);
                              return;
                          }
                          refreshAccountServices(client, [done](const Result<> &) {
                              if (done)
                                  done(true);
                          });
                      });
}

void retryFailedPlanLoad(ApiClient &client, std::function<void(bool known)> done)
{
    static QList<std::function<void(bool)>> waiting;
    if (!AccountState::instance().planLoadFailed()) {
        if (done)
            done(true);
        return;
    }
    waiting.append(std::move(done));
    if (waiting.size() > 1)
        return;
    const auto finish = [](bool known) {
        const QList<std::function<void(bool)>> callers = std::exchange(waiting, {});
        for (const std::function<void(bool)> &caller : callers) {
            if (caller)
                caller(known);
        }
    };
    PlanSummary::load(client, nullptr, [&client, finish](const Result<PlanSummary> &summary) {
        if (!summary.ok()) {
            finish(false);
            return;
        }
        refreshAccountServices(client, [finish](const Result<> &) { finish(true); });
    });
}

Result<> openServiceWebsite()
{
    return openInBrowser(deploymentSettings().websiteUrl());
}

Result<> openShopPage()
{
    return openInBrowser(deploymentSettings().shopPageUrl());
}

} // namespace talv
