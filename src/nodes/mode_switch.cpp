#include "nodes/mode_switch.h"
#include "nodes/log_category.h"

#include "control/app_controller.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"

#include <QDebug>

namespace talv {

ModeSwitch::ModeSwitch(NodeController &nodes, ApiClient *api, QObject *parent)
    : QObject(parent), m_nodes(nodes), m_api(api)
{
}

bool ModeSwitch::select(int index)
{
    if (index != 0 && index != 1)
        return false;
    const bool smart = index == 0;
    if (!m_nodes.switchMode(smart ? Mode::rule : Mode::global)) {
        qCWarning(nodesLog).noquote() << "[Nodes] the mode stays: no node is selected";
        return false;
    }
    if (AppController *controller = GlobalState::instance().appController())
        controller->updateTray();
    OverlayRequests::instance().toast(smart ? QStringLiteral("已切换到智能模式")
                                            : QStringLiteral("已切换到全局模式"));
    ApiClient &client = m_api ? *m_api : ApiClient::instance();
    const QString base =
        smart && client.useRemoteEndpoints() ? client.primaryUrl() : client.defaultBaseUrl();
    client.configure(base);
    emit switched(index);
    return true;
}

} // namespace talv
