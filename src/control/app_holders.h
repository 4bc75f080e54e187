#pragma once

namespace talv {

class AppState;
class ClashConfig;
class Config;
class LiveState;

// The four state holders that start-up makes once and hands to the screens and the application
// controller. They live until the process ends; nobody replaces them.
struct AppHolders
{
    ClashConfig *clashConfig = nullptr;
    Config *config = nullptr;
    AppState *appState = nullptr;
    LiveState *liveState = nullptr;

    [[nodiscard]] bool complete() const { return clashConfig && config && appState && liveState; }
};

// Keeps `AppState` in step with the configurations: each time `Config` or `ClashConfig` notifies,
// AppState's mode follows ClashConfig's mode and its selected map follows the current profile's
// (the setters notify only on a real change).
void linkAppStateToConfigs(const AppHolders &holders);

} // namespace talv
