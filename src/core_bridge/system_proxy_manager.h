#pragma once

#include "records/proxy_state.h"

#include <QObject>
#include <QPointer>

namespace talv {

class ClashConfig;
class Config;
class LiveState;

// Keeps the system proxy in step with the run state: on while the core runs and the user wants
// the system proxy (pointing at the mixed port, with the configured bypass list), off otherwise.
// It derives a ProxyState from the three holders and switches once when it is created and then
// each time the derived state differs by value from the last one. Calls go out without waiting
// for earlier ones; the plugin keeps their order.
class SystemProxyManager final : public QObject
{
    Q_OBJECT

public:
    // The holders must outlive the manager.
    SystemProxyManager(LiveState &liveState, Config &config, ClashConfig &clashConfig,
                       QObject *parent = nullptr);

    // isStart: the run time is set; systemProxy and the bypass list from the network settings;
    // port: the mixed port.
    [[nodiscard]] static ProxyState deriveState(const LiveState &liveState, const Config &config,
                                                const ClashConfig &clashConfig);

    [[nodiscard]] const ProxyState &state() const { return m_state; }

    // StartProxy (port, bypass list) when the core runs and the system proxy is wanted,
    // StopProxy otherwise; logs the state and the plugin's answer. Skipped, with the answer
    // logged as null, when the plugin is absent (not the desktop form).
    void onProxyStateChanged(const ProxyState &state);

    // The desktop home page's before-start step: StartProxy at the port the core listens on (the
    // mixed port) with the configured bypass list, not waited for; logs the answer. (A fixed port
    // would leave the system pointing at nothing once the core listens elsewhere.)
    static void beforeStart(const ClashConfig &clashConfig, const Config &config);

private:
    void rebuild();

    QPointer<LiveState> m_liveState;
    QPointer<Config> m_config;
    QPointer<ClashConfig> m_clashConfig;
    ProxyState m_state;
};

} // namespace talv
