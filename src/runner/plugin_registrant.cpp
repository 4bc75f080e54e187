#include "runner/plugin_registrant.h"

namespace talv {

namespace {

struct Plugin
{
    const char *name;
    TalvPluginRegisterFunction TalvPlugins::*function;
};

// In registration order.
constexpr Plugin plugins[] = {
    {"app_links", &TalvPlugins::app_links},
    {"audio_player", &TalvPlugins::audio},
    {"connectivity", &TalvPlugins::connectivity},
    {"file_selector", &TalvPlugins::file_selector},
    {"hot_keys", &TalvPlugins::hot_keys},
    {"permissions", &TalvPlugins::permissions},
    {"system_proxy", &TalvPlugins::system_proxy},
    {"screen_info", &TalvPlugins::screen_info},
    {"tray", &TalvPlugins::tray},
    {"url_launcher", &TalvPlugins::url_launcher},
    {"window_ext", &TalvPlugins::window_ext},
    {"window_manager", &TalvPlugins::window_manager},
    {"single_instance", &TalvPlugins::single_instance},
};

} // namespace

void RegisterPlugins(const TalvEngineApi &api, TalvEngine *engine)
{
    for (const Plugin &plugin : plugins)
        (api.plugins.*plugin.function)(api.engine_registrar(engine, plugin.name));
}

} // namespace talv
