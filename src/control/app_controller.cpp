#include "control/app_controller.h"

#include "control/debouncer.h"
#include "control/desktop_shell.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"

#include <QDebug>

#include <array>

namespace talv {

AppController::AppController(const AppHolders &holders, QObject *parent)
    : QObject(parent), m_holders(holders)
{}

AppController::~AppController() = default;

void AppController::cycleMode()
{
    static constexpr std::array<Mode, 3> order{Mode::rule, Mode::global, Mode::direct};
    const Mode current = m_holders.clashConfig->mode();
    std::size_t index = 0;
    while (index < order.size() && order[index] != current)
        ++index;
    m_holders.clashConfig->setMode(order[(index + 1) % order.size()]);
}

void AppController::toggleTun()
{
    Tun tun = m_holders.clashConfig->tun();
    tun.enable = !tun.enable;
    m_holders.clashConfig->setTun(tun);
}

void AppController::toggleSystemProxy()
{
    NetworkProps props = m_holders.config->networkProps();
    props.systemProxy = !props.systemProxy;
    m_holders.config->setNetworkProps(props);
}

void AppController::addCheckIpNum()
{
    QPointer<AppState> appState = m_holders.appState;
    Debouncer::instance().call(DebounceTag::addCheckIpNum, appState, [appState] {
        if (appState)
            appState->setCheckIpNum(appState->checkIpNum() + 1);
    });
}

void AppController::savePreferences()
{
    Debouncer::instance().call(DebounceTag::savePreferences, [] {});
}

void AppController::setDelay(const Delay &delay)
{
    m_holders.appState->setDelay(delay);
}

void AppController::updateTray(bool focus)
{
    if (DesktopShell *shell = DesktopShell::current())
        shell->updateTrayMenu(*m_holders.liveState, *m_holders.appState, focus);
}

} // namespace talv
