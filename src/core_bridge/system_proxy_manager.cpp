#include "core_bridge/system_proxy_manager.h"
#include "core_bridge/log_category.h"

#include "core_bridge/system_proxy_plugin.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "records/network_props.h"

#include <QDebug>

namespace talv {

namespace {

const char *flagText(bool value)
{
    return value ? "true" : "false";
}

void logAnswer(const char *prefix, std::optional<bool> answer)
{
    qCDebug(coreBridgeLog).noquote()
        << QString::fromUtf8(prefix) + SystemProxyPlugin::answerText(answer);
}

} // namespace

SystemProxyManager::SystemProxyManager(LiveState &liveState, Config &config,
                                       ClashConfig &clashConfig, QObject *parent)
    : QObject(parent), m_liveState(&liveState), m_config(&config), m_clashConfig(&clashConfig),
      m_state(deriveState(liveState, config, clashConfig))
{
    connect(&liveState, &LiveState::changed, this, &SystemProxyManager::rebuild);
    connect(&config, &Config::changed, this, &SystemProxyManager::rebuild);
    connect(&clashConfig, &ClashConfig::changed, this, &SystemProxyManager::rebuild);
    onProxyStateChanged(m_state);
}

ProxyState SystemProxyManager::deriveState(const LiveState &liveState, const Config &config,
                                           const ClashConfig &clashConfig)
{
    ProxyState state;
    state.isStart = liveState.runTime().has_value();
    state.systemProxy = config.networkProps().systemProxy;
    state.bassDomain = bypassForSystem(config.networkProps().bypassDomain);
    state.port = clashConfig.mixedPort();
    return state;
}

void SystemProxyManager::rebuild()
{
    try {
        if (!m_liveState || !m_config || !m_clashConfig)
            return;
        ProxyState next = deriveState(*m_liveState, *m_config, *m_clashConfig);
        if (next == m_state)
            return;
        m_state = std::move(next);
        onProxyStateChanged(m_state);
    } catch (const std::exception &e) {
        qCWarning(coreBridgeLog).noquote()
            << "[SystemProxy] switching on a state change failed:" << e.what();
    }
}

void SystemProxyManager::onProxyStateChanged(const ProxyState &state)
{
    qCDebug(coreBridgeLog).noquote()
        << QStringLiteral("更新代理-----isStart：") + QLatin1String(flagText(state.isStart)) +
               QStringLiteral("-------systemProxy:") + QLatin1String(flagText(state.systemProxy));
    SystemProxyPlugin *plugin = SystemProxyPlugin::instance();
    if (state.isStart && state.systemProxy) {
        if (!plugin) {
            logAnswer("windows端开启代理：", std::nullopt);
            return;
        }
        plugin->startProxy(state.port, state.bassDomain, this, [](std::optional<bool> answer) {
            logAnswer("windows端开启代理：", answer);
        });
        return;
    }
    if (!plugin) {
        logAnswer("windows端关闭代理：", std::nullopt);
        return;
    }
    plugin->stopProxy(this,
                      [](std::optional<bool> answer) { logAnswer("windows端关闭代理：", answer); });
}

void SystemProxyManager::beforeStart(const ClashConfig &clashConfig, const Config &config)
{
    SystemProxyPlugin *plugin = SystemProxyPlugin::instance();
    if (!plugin) {
        logAnswer("windows端开启代理：", std::nullopt);
        return;
    }
    plugin->startProxy(
        clashConfig.mixedPort(), bypassForSystem(config.networkProps().bypassDomain), nullptr,
        [](std::optional<bool> answer) { logAnswer("windows端开启代理：", answer); });
}

} // namespace talv
