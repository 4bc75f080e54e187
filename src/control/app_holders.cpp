/*
 * Connects both configurations' change signals to one shared slot, so a change in either one
 * copies the mode and the selected map into AppState together.
 */
#include "control/app_holders.h"

#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"

#include <QObject>

namespace talv {

void linkAppStateToConfigs(const AppHolders &holders)
{
    AppState *appState = holders.appState;
    ClashConfig *clashConfig = holders.clashConfig;
    Config *config = holders.config;
    const auto follow = [appState, clashConfig, config] {
        appState->setMode(clashConfig->mode());
        appState->setSelectedMap(config->currentSelectedMap());
    };
    // AppState is the context object, so both connections end with it; linking itself copies
    // nothing.
    QObject::connect(config, &Config::changed, appState, follow);
    QObject::connect(clashConfig, &ClashConfig::changed, appState, follow);
}

} // namespace talv
