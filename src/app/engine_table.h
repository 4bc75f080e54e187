#pragma once

#include "app/engine_api.h"

namespace talv {

class AppEngine;

// The engine table of the seam, as the application library's one exported function hands it out.
[[nodiscard]] const TalvEngineApi &engineTable();
// The application engine behind an engine handle of that table.
[[nodiscard]] AppEngine &appEngineOf(TalvEngine *engine);

} // namespace talv
