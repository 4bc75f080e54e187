/* The seam between the program TALVERO (the host) and the application library (data/app.so beside
 * the program, on every system). The library exports one plain-C function under
 * TALV_ENGINE_API_NAME that yields the table below; the host calls nothing else of the library.
 *
 * The host builds a project (where the engine finds its assets, its ICU data and the application
 * library, plus the application's arguments), creates the engine from it, creates the view
 * controller for the engine (the controller takes the engine over), registers the plugins, and
 * then runs a message loop: its own (a host with a window of its own, which puts the view into it)
 * or the engine's (engine_run, a host without one). Every call happens on the host's main thread,
 * which is the engine's user-interface thread.
 *
 * Plain C on purpose: the host and the library may come from different compilers. */
#ifndef TALV_ENGINE_API_H
#define TALV_ENGINE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALV_ENGINE_API_NAME "talv_engine_api"
/* How the library marks its one exported function. */
#ifdef _WIN32
#define TALV_ENGINE_EXPORT __declspec(dllexport)
#else
#define TALV_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

/* Raised whenever the table changes shape; a host refuses a table of another version. */
#define TALV_ENGINE_API_VERSION 1

/* Paths are the system's own text: UTF-16 on Windows, bytes elsewhere. */
#ifdef _WIN32
typedef wchar_t TalvPathChar;
#else
typedef char TalvPathChar;
#endif

typedef struct TalvEngine TalvEngine;
typedef struct TalvViewController TalvViewController;
typedef struct TalvView TalvView;
typedef struct TalvPluginRegistrar TalvPluginRegistrar;

typedef struct TalvEngineProject
{
    const TalvPathChar *asset_folder;
    const TalvPathChar *icu_data_file;
    const TalvPathChar *app_library;
    /* UTF-8; empty: the application's default entry. */
    const char *entry_name;
    /* UTF-8 arguments in command-line order, without the program name; entry_argv is NULL when
     * entry_argc is 0. The engine copies them. */
    int entry_argc;
    const char *const *entry_argv;
} TalvEngineProject;

/* The view controller's answer to a message of the host's top-level window. */
typedef struct TalvMessageAnswer
{
    int handled;
    intptr_t result;
} TalvMessageAnswer;

typedef void (*TalvFrameCallback)(void *user_data);
typedef void (*TalvPluginRegisterFunction)(TalvPluginRegistrar *registrar);

/* The native plugins the host registers, each with the engine's registrar for its name. */
typedef struct TalvPlugins
{
    TalvPluginRegisterFunction app_links;
    TalvPluginRegisterFunction audio;
    TalvPluginRegisterFunction connectivity;
    TalvPluginRegisterFunction file_selector;
    TalvPluginRegisterFunction hot_keys;
    TalvPluginRegisterFunction permissions;
    TalvPluginRegisterFunction system_proxy;
    TalvPluginRegisterFunction screen_info;
    TalvPluginRegisterFunction tray;
    TalvPluginRegisterFunction url_launcher;
    TalvPluginRegisterFunction window_ext;
    TalvPluginRegisterFunction window_manager;
    TalvPluginRegisterFunction single_instance;
} TalvPlugins;

typedef struct TalvEngineApi
{
    uint32_t version;

    /* A new engine, or NULL when it cannot be made. */
    TalvEngine *(*engine_create)(const TalvEngineProject *project);
    /* Destroys an engine that no view controller has taken over. */
    void (*engine_destroy)(TalvEngine *engine);
    /* The registrar of the plugin registered under plugin_name (UTF-8). */
    TalvPluginRegistrar *(*engine_registrar)(TalvEngine *engine, const char *plugin_name);
    /* callback runs once, on the user-interface thread, after the next frame has been drawn. */
    void (*engine_set_next_frame_callback)(TalvEngine *engine, TalvFrameCallback callback,
                                           void *user_data);
    void (*engine_reload_system_fonts)(TalvEngine *engine);
    /* Runs the engine's own message loop until the application ends; yields its exit code. */
    int (*engine_run)(TalvEngine *engine);

    /* A view controller of width x height pixels (0 x 0: the view sizes itself) that takes the
     * engine over, or NULL; on NULL the engine is still the caller's. */
    TalvViewController *(*view_controller_create)(int width, int height, TalvEngine *engine);
    /* Destroys the controller with its view and its engine. */
    void (*view_controller_destroy)(TalvViewController *controller);
    TalvEngine *(*view_controller_engine)(TalvViewController *controller);
    /* The controller's view, or NULL when it has none. */
    TalvView *(*view_controller_view)(TalvViewController *controller);
    /* Schedules a frame. */
    void (*view_controller_redraw)(TalvViewController *controller);
    /* Offers the controller a message of the top-level window (on Windows: HWND, message,
     * WPARAM, LPARAM). */
    TalvMessageAnswer (*view_controller_handle_message)(TalvViewController *controller,
                                                        void *window, uint32_t message,
                                                        uintptr_t wparam, intptr_t lparam);
    /* The view's native window (on Windows its HWND), to be placed in the host's window. */
    void *(*view_native_window)(TalvView *view);

    /* The effective DPI of a monitor (on Windows an HMONITOR). */
    uint32_t (*monitor_dpi)(void *monitor);
    /* The host has pointed its standard output and error somewhere new (a new console): the
     * engine follows. */
    void (*resync_output_streams)(void);

    TalvPlugins plugins;
} TalvEngineApi;

typedef const TalvEngineApi *(*TalvEngineApiFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
