#pragma once

#include <QObject>

#include <functional>

namespace talv {

class Debouncer;

// Stops drawing the window's frames while nobody sees them: a pause is scheduled when the window
// is hidden or loses the focus (and after a tray action) and happens 5 s later unless the window
// is shown or focused before; showing or focusing resumes drawing at once.
class RenderManager final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *pauseKey = "render_pause";

    // How frames are stopped and restarted, and whether the window is in use now (shown and
    // focused): a pause that comes due while it is, does not happen.
    struct Frames
    {
        std::function<void()> stop;
        std::function<void()> restart; // also asks for a new frame
        std::function<bool()> inUse;
    };

    RenderManager(Debouncer &debouncer, Frames frames, QObject *parent = nullptr);

    // Pauses after the render pause delay of the timings (5 s); a later call replaces a pending
    // one.
    void schedulePause();
    // Logs "[App] pause" once frames stop; nothing when paused already.
    void pause();
    // Drops a pending pause; when paused, restarts frames and logs "[App] resume".
    void resume();

    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] bool pausePending() const;

private:
    Debouncer &m_debouncer;
    Frames m_frames;
    bool m_paused = false;
};

} // namespace talv
