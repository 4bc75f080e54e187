#pragma once

#include "app/engine_api.h"
#include "runner/engine_project.h"
#include "runner/win32_window_win.h"

namespace talv {

// The program's main window: when it is created it starts the engine with the project, puts the
// engine's view into its client area, registers the plugins and shows itself after the engine's
// next frame. The engine sees every message of the window first, and hears of font changes.
class HostWindow final : public Win32Window
{
public:
    HostWindow(const TalvEngineApi &engine, const EngineProject &project);
    ~HostWindow() override;

protected:
    bool OnCreate() override;
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnDestroy() override;

private:
    void releaseController();

    const TalvEngineApi &m_engine;
    EngineProject m_project;
    // Owns the engine and the view.
    TalvViewController *m_controller = nullptr;
};

} // namespace talv
