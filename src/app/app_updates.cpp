#include "app/app_updates.h"

#include "control/account_flows.h"
#include "control/controller_registry.h"
#include "service_api/update_api.h"
#include "service_api/update_checker.h"
#include "service_api/update_controller.h"
#include "ui_kit/update_dialog.h"

#include <QPointer>

namespace talv {

AppUpdates::AppUpdates(ApiClient &client, QObject *parent)
    : QObject(parent), m_api(new UpdateApi(client, this))
{
    QPointer<AppUpdates> self(this);
    setUpdateCheck([self](std::function<void()> resultStep) {
        if (self) {
            self->check(std::move(resultStep));
        } else if (resultStep) {
            resultStep();
        }
    });
}

AppUpdates::~AppUpdates()
{
    setUpdateCheck({});
}

void AppUpdates::check(std::function<void()> resultStep)
{
    UpdateController &controller = ControllerRegistry::instance().put<UpdateController>();
    showUpdateDialogsOf(controller);
    auto *checker = new UpdateChecker(*m_api, controller,
                                      m_options ? m_options() : UpdateChecker::currentOptions());
    checker->check(std::move(resultStep));
}

} // namespace talv
