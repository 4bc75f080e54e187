#include "control/tray_state_watcher.h"

#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"

namespace talv {

TrayStateWatcher::TrayStateWatcher(const AppHolders &holders,
                                   std::function<void(const TrayState &)> onChanged,
                                   QObject *parent)
    : QObject(parent), m_holders(holders), m_onChanged(std::move(onChanged))
{
    const auto refreshNow = [this] { refresh(); };
    connect(m_holders.appState, &AppState::changed, this, refreshNow);
    connect(m_holders.liveState, &LiveState::changed, this, refreshNow);
    connect(m_holders.config, &Config::changed, this, refreshNow);
    connect(m_holders.clashConfig, &ClashConfig::changed, this, refreshNow);
}

TrayState TrayStateWatcher::derive() const
{
    const ClashConfig &clash = *m_holders.clashConfig;
    const Config &config = *m_holders.config;
    TrayState state;
    state.mode = clash.mode();
    state.port = clash.mixedPort();
    state.autoLaunch = config.appSetting().autoLaunch;
    state.systemProxy = config.networkProps().systemProxy;
    state.tunEnable = clash.tun().enable;
    state.isStart = m_holders.liveState->runTime().has_value();
    state.locale = config.appSetting().locale;
    state.groups = m_holders.appState->groups();
    state.map = m_holders.appState->selectedMap();
    return state;
}

void TrayStateWatcher::refresh()
{
    TrayState state = derive();
    if (m_last && *m_last == state)
        return;
    m_last = std::move(state);
    if (m_onChanged)
        m_onChanged(*m_last);
}

} // namespace talv
