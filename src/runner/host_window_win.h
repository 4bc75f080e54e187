#pragma once

#include "app/engine_api.h"
#include "runner/engine_project.h"
#include "runner/win32_window_win.h"

namespace talv {

// The program's main window: when it is created it starts the engine with the project, registers
// the plugins, and once the engine has drawn a frame with its view there (the application makes
// its view while its own start-up runs, in the engine's loop) puts the view into its client area
// and shows itself. The engine sees every message of the window first, and hears of font changes.
class HostWindow final : public Win32Window
{
public:
    HostWindow(const TalvEngineApi &engine, const EngineProject &project);
    ~HostWindow() override;

    // Runs the engine's message loop, in which the application lives, until the application
    // ends or the window is destroyed; then releases the engine. Yields the loop's exit code, 1
    // when the window has no engine.
    int Run();

protected:
    bool OnCreate() override;
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnDestroy() override;

private:
    void releaseController();
    // After a frame: the view into the client area (once it exists), then the window shown.
    void onFrame();
    void awaitFrame();

    const TalvEngineApi &m_engine;
    EngineProject m_project;
    // Owns the engine and the view.
    TalvViewController *m_controller = nullptr;
    HWND m_view = nullptr;
    // While the engine's loop runs the engine is not released under it: after the loop.
    bool m_running = false;
};

} // namespace talv
