#include "app/engine_table.h"

#include "app/app_engine.h"
#include "app/app_window.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <string>
#include <vector>

struct TalvEngine
{
    std::unique_ptr<talv::AppEngine> app;
};

struct TalvView
{
    talv::AppEngine *app = nullptr;
};

struct TalvViewController
{
    TalvEngine *engine = nullptr;
    TalvView view;
};

// A plugin's registrar is its engine: registration records the plugin's name there.
struct TalvPluginRegistrar
{
    TalvEngine *engine = nullptr;
    std::string name;
};

namespace {

// Registrars live as long as the process, like the plugins that keep them.
std::vector<std::unique_ptr<TalvPluginRegistrar>> &registrars()
{
    static std::vector<std::unique_ptr<TalvPluginRegistrar>> all;
    return all;
}

TalvEngine *engineCreate(const TalvEngineProject *project)
{
    if (!project || project->entry_argc < 0 || (project->entry_argc > 0 && !project->entry_argv))
        return nullptr;
    std::vector<std::string> arguments;
    for (int i = 0; i < project->entry_argc; ++i)
        arguments.emplace_back(project->entry_argv[i] ? project->entry_argv[i] : "");
    auto app = talv::AppEngine::create(std::move(arguments));
    if (!app)
        return nullptr;
    return new TalvEngine{std::move(app)};
}

void engineDestroy(TalvEngine *engine)
{
    delete engine;
}

TalvPluginRegistrar *engineRegistrar(TalvEngine *engine, const char *name)
{
    registrars().push_back(
        std::make_unique<TalvPluginRegistrar>(TalvPluginRegistrar{engine, name ? name : ""}));
    return registrars().back().get();
}

void engineSetNextFrameCallback(TalvEngine *engine, TalvFrameCallback callback, void *userData)
{
    if (!callback) {
        engine->app->setNextFrameCallback({});
        return;
    }
    engine->app->setNextFrameCallback([callback, userData] { callback(userData); });
}

void engineReloadSystemFonts(TalvEngine *engine)
{
    engine->app->reloadSystemFonts();
}

int engineRun(TalvEngine *engine)
{
    return engine->app->run();
}

TalvViewController *viewControllerCreate(int, int, TalvEngine *engine)
{
    // The application's window sizes itself from its window settings.
    if (!engine)
        return nullptr;
    engine->app->startApplication();
    auto *controller = new TalvViewController;
    controller->engine = engine;
    controller->view.app = engine->app.get();
    return controller;
}

void viewControllerDestroy(TalvViewController *controller)
{
    if (!controller)
        return;
    delete controller->engine;
    delete controller;
}

TalvEngine *viewControllerEngine(TalvViewController *controller)
{
    return controller->engine;
}

TalvView *viewControllerView(TalvViewController *controller)
{
    return &controller->view;
}

void viewControllerRedraw(TalvViewController *controller)
{
    controller->engine->app->redraw();
}

TalvMessageAnswer viewControllerHandleMessage(TalvViewController *, void *, uint32_t, uintptr_t,
                                              intptr_t)
{
    // The toolkit handles its own windows' messages; the host's window has none for it.
    return TalvMessageAnswer{0, 0};
}

void *viewNativeWindow(TalvView *view)
{
    talv::AppWindow *window = view->app->window();
    return window ? reinterpret_cast<void *>(window->winId()) : nullptr;
}

uint32_t monitorDpi(void *)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<uint32_t>(96.0 * screen->devicePixelRatio()) : 96;
}

void resyncOutputStreams()
{
    // The library writes through the same C runtime streams as the host.
}

void registerPlugin(TalvPluginRegistrar *registrar)
{
    if (registrar && registrar->engine)
        registrar->engine->app->registerPlugin(registrar->name);
}

const TalvEngineApi engineApi = {
    TALV_ENGINE_API_VERSION,
    engineCreate,
    engineDestroy,
    engineRegistrar,
    engineSetNextFrameCallback,
    engineReloadSystemFonts,
    engineRun,
    viewControllerCreate,
    viewControllerDestroy,
    viewControllerEngine,
    viewControllerView,
    viewControllerRedraw,
    viewControllerHandleMessage,
    viewNativeWindow,
    monitorDpi,
    resyncOutputStreams,
    {registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin,
     registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin, registerPlugin,
     registerPlugin},
};

} // namespace

namespace talv {

const TalvEngineApi &engineTable()
{
    return engineApi;
}

AppEngine &appEngineOf(TalvEngine *engine)
{
    return *engine->app;
}

} // namespace talv
