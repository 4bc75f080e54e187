#pragma once

#include "app/engine_api.h"

namespace talv {

// Registers the native plugins with the engine, in a fixed order: each gets the engine's
// registrar for its registration name.
void RegisterPlugins(const TalvEngineApi &api, TalvEngine *engine);

} // namespace talv
