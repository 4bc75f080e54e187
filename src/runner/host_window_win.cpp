#include "runner/host_window_win.h"

#include "runner/plugin_registrant.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace talv {

HostWindow::HostWindow(const TalvEngineApi &engine, const EngineProject &project)
    : Win32Window(engine.monitor_dpi), m_engine(engine), m_project(project)
{
}

HostWindow::~HostWindow()
{
    releaseController();
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;

    const RECT frame = clientArea();
    std::vector<const char *> arguments;
    const TalvEngineProject project = m_project.toC(arguments);
    TalvEngine *engine = m_engine.engine_create(&project);
    TalvViewController *controller =
        engine ? m_engine.view_controller_create(frame.right - frame.left, frame.bottom - frame.top,
                                                 engine)
               : nullptr;
    if (!controller) {
        if (engine)
            m_engine.engine_destroy(engine);
        std::fputs("Failed to create view controller.\n", stderr);
    }
    releaseController();
    m_controller = controller;
    if (!m_controller)
        return false;
    engine = m_engine.view_controller_engine(m_controller);
    TalvView *view = m_engine.view_controller_view(m_controller);
    if (!engine || !view)
        return false;

    RegisterPlugins(m_engine, engine);
    // The view's window may not exist yet: it is put in after the frame that brings it.
    if (HWND child = static_cast<HWND>(m_engine.view_native_window(view))) {
        m_view = child;
        SetChildContent(child);
    }
    awaitFrame();
    // A frame after the callback is in place, even when the engine drew its first one before.
    m_engine.view_controller_redraw(m_controller);
    return true;
}

void HostWindow::awaitFrame()
{
    m_engine.engine_set_next_frame_callback(
        m_engine.view_controller_engine(m_controller),
        [](void *self) { static_cast<HostWindow *>(self)->onFrame(); }, this);
}

void HostWindow::onFrame()
{
    if (!m_controller)
        return;
    if (!m_view) {
        TalvView *view = m_engine.view_controller_view(m_controller);
        m_view = view ? static_cast<HWND>(m_engine.view_native_window(view)) : nullptr;
        if (!m_view) {
            // Shown with its view only, never as an empty window.
            awaitFrame();
            return;
        }
        SetChildContent(m_view);
    }
    Show();
}

int HostWindow::Run()
{
    if (!m_controller)
        return 1;
    m_running = true;
    const int code = m_engine.engine_run(m_engine.view_controller_engine(m_controller));
    m_running = false;
    releaseController();
    return code;
}

LRESULT HostWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_controller) {
        const TalvMessageAnswer answer = m_engine.view_controller_handle_message(
            m_controller, window, message, static_cast<uintptr_t>(wparam),
            static_cast<intptr_t>(lparam));
        if (answer.handled)
            return answer.result;
    }
    if (message == WM_FONTCHANGE && m_controller)
        m_engine.engine_reload_system_fonts(m_engine.view_controller_engine(m_controller));
    return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void HostWindow::OnDestroy()
{
    // The quit message the base posts ends the engine's loop; Run releases the engine after it.
    if (!m_running)
        releaseController();
    Win32Window::OnDestroy();
}

void HostWindow::releaseController()
{
    // Cleared first: the engine's teardown may send the window messages.
    m_view = nullptr;
    if (TalvViewController *controller = std::exchange(m_controller, nullptr))
        m_engine.view_controller_destroy(controller);
}

} // namespace talv
