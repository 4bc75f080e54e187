// A stand-in application library for the program's tests. It writes every call it gets, one a
// line, to $TALV_FAKE_APP_OUT, its message loop yields 7, and $TALV_FAKE_APP_FAIL makes the engine
// ("engine"), the view controller ("controller") or the view ("view") fail.
#include "app/engine_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct TalvEngine
{
};
struct TalvViewController
{
    TalvEngine *engine;
};
struct TalvView
{
};
struct TalvPluginRegistrar
{
    std::string name;
};

namespace {

void journal(const std::string &line)
{
    if (const char *out = std::getenv("TALV_FAKE_APP_OUT")) {
        if (FILE *file = std::fopen(out, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
}

bool failing(const char *what)
{
    const char *fail = std::getenv("TALV_FAKE_APP_FAIL");
    return fail && std::strcmp(fail, what) == 0;
}

TalvEngine engine;
TalvView view;
TalvPluginRegistrar registrar;

TalvEngine *engineCreate(const TalvEngineProject *project)
{
    journal(std::string("engine ") + project->asset_folder + " " + project->icu_data_file + " " +
            project->app_library + " entry=" + project->entry_name);
    for (int i = 0; i < project->entry_argc; ++i)
        journal(std::string("argument ") + project->entry_argv[i]);
    return failing("engine") ? nullptr : &engine;
}

void engineDestroy(TalvEngine *)
{
    journal("engine destroyed");
}

TalvPluginRegistrar *engineRegistrar(TalvEngine *, const char *name)
{
    registrar.name = name;
    return &registrar;
}

void registerPlugin(TalvPluginRegistrar *r)
{
    journal("plugin " + r->name);
}

void setNextFrameCallback(TalvEngine *, TalvFrameCallback, void *)
{
    journal("next frame callback");
}

void reloadFonts(TalvEngine *)
{
    journal("reload fonts");
}

int run(TalvEngine *)
{
    journal("run");
    return 7;
}

TalvViewController controller{&engine};

TalvViewController *controllerCreate(int width, int height, TalvEngine *)
{
    journal("controller " + std::to_string(width) + "x" + std::to_string(height));
    return failing("controller") ? nullptr : &controller;
}

void controllerDestroy(TalvViewController *)
{
    journal("controller destroyed");
}

TalvEngine *controllerEngine(TalvViewController *c)
{
    return c->engine;
}

TalvView *controllerView(TalvViewController *)
{
    return failing("view") ? nullptr : &view;
}

void redraw(TalvViewController *)
{
    journal("redraw");
}

TalvMessageAnswer handleMessage(TalvViewController *, void *, uint32_t, uintptr_t, intptr_t)
{
    return {0, 0};
}

void *nativeWindow(TalvView *)
{
    return nullptr;
}

uint32_t dpi(void *)
{
    return 96;
}

void resync()
{
    journal("resync");
}

const TalvEngineApi api = {
    TALV_ENGINE_API_VERSION,
    engineCreate,
    engineDestroy,
    engineRegistrar,
    setNextFrameCallback,
    reloadFonts,
    run,
    controllerCreate,
    controllerDestroy,
    controllerEngine,
    controllerView,
    redraw,
    handleMessage,
    nativeWindow,
    dpi,
    resync,
    {registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin,
     registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin,
     registerPlugin},
};

TalvEngineApi otherVersion = api;

} // namespace

extern "C" TALV_ENGINE_EXPORT const TalvEngineApi *talv_engine_api()
{
    if (failing("version")) {
        otherVersion.version = TALV_ENGINE_API_VERSION + 1;
        return &otherVersion;
    }
    return &api;
}
