// The application library's one exported function: the engine table of the seam. Everything
// else in the library is hidden.

#include "app/engine_table.h"

extern "C" TALV_ENGINE_EXPORT const TalvEngineApi *talv_engine_api()
{
    return &talv::engineTable();
}
