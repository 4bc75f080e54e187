// The exported function of the test build of the application library: the product's engine
// table, whose engines start the test driver with the application when the environment names a
// script.

#include "app/app_engine.h"
#include "app/engine_table.h"
#include "driver/test_driver.h"

namespace {

TalvEngine *drivenEngineCreate(const TalvEngineProject *project)
{
    TalvEngine *engine = talv::engineTable().engine_create(project);
    if (engine) {
        talv::AppEngine &app = talv::appEngineOf(engine);
        QObject::connect(
            &app, &talv::AppEngine::applicationStarting, &app,
            [](talv::AppStartup &startup) { talv::TestDriver::fromEnvironment(startup); });
    }
    return engine;
}

const TalvEngineApi drivenEngineApi = [] {
    TalvEngineApi table = talv::engineTable();
    table.engine_create = drivenEngineCreate;
    return table;
}();

} // namespace

extern "C" TALV_ENGINE_EXPORT const TalvEngineApi *talv_engine_api()
{
    return &drivenEngineApi;
}
