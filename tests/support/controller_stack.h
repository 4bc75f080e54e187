#pragma once

#include "control/app_controller.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/core_services.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"

#include <memory>

namespace talv::test {

// The application controller over its four holders, acting through its own run state and the
// stand-in core (started as our child). Test fixtures derive from it beside testing::Test.
struct ControllerStack
{
    // A core service that starts the stand-in core.
    static std::unique_ptr<CoreService> standInCoreService()
    {
        CoreServiceOptions options;
        options.corePath = QStringLiteral(TALV_CORE_PEER);
        return std::make_unique<CoreService>(std::move(options));
    }

    void buildController(std::unique_ptr<CoreService> service = standInCoreService())
    {
        core = std::make_unique<CoreInterface>(std::move(service));
        state = std::make_unique<GlobalState>(*core, CoreServices::current().system());
        controller =
            std::make_unique<AppController>(AppHolders{&clash, &config, &appState, &live}, *state);
    }

    // The controller before its run state, the run state before the core.
    void dropController()
    {
        controller.reset();
        state.reset();
        core.reset();
    }

    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    std::unique_ptr<CoreInterface> core;
    std::unique_ptr<GlobalState> state;
    std::unique_ptr<AppController> controller;
};

} // namespace talv::test
