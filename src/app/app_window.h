#pragma once

#include "app/app_root.h"
#include "records/window_props.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QTimer;

#include <functional>

namespace talv {

class AppRoot;

// The application's one top-level window. It is made hidden at start with its first frame held
// back; the root of the screens is placed in it once every holder exists, and the first frame is
// released then. The phone and television windows show before that, in their pages' colour.
class AppWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *title = "TalveroApp";

    explicit AppWindow(QWidget *parent = nullptr);
    ~AppWindow() override;

    // Nothing of the screens is drawn until releaseFirstFrame(); a window shown before its root
    // is placed draws its plain ground meanwhile.
    void holdFirstFrame();
    void releaseFirstFrame();
    [[nodiscard]] bool firstFrameHeld() const { return m_held; }

    // Stops drawing frames until resumeFrames(), which asks for a new frame.
    void pauseFrames();
    void resumeFrames();
    [[nodiscard]] bool framesPaused() const { return m_paused; }

    // How long the window must keep still before a move or resize counts as ended.
    static constexpr int settleMs = 300;

    // The desktop window set-up: a fixed size of the window settings, no system title bar (the
    // screens draw their own buttons), at the stored position unless no screen shows enough of
    // the window there (then centred on the main screen), then shown and focused.
    void setUpDesktop(const WindowProps &props);
    // Whether a window at `geometry` shows enough of itself on some screen to be taken.
    [[nodiscard]] static bool reachable(const QRect &geometry);
    // Other forms: a resizable window of the design size, shown at once in `ground`, the colour
    // of the form's pages: it stands as the form's launch screen until the screens are placed
    // in it (their first frame is held until then).
    void setUpOther(QSize size, const QColor &ground);

    void setRoot(AppRoot *root);
    [[nodiscard]] AppRoot *root() const { return m_root; }

    // Called when the user or the system closes the window; the event itself is ignored.
    std::function<void()> onCloseRequested;

signals:
    // The window was shown for the first time.
    void firstShown();
    // The window became the active window (true) or stopped being it (false).
    void focusChanged(bool focused);
    void minimized();
    // A move or resize of the window ended (it kept still for settleMs).
    void moveEnded(QPoint position);
    void resizeEnded(QSize size);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<AppRoot> m_root;
    void applyUpdates();

    QColor m_ground;
    bool m_held = false;
    bool m_paused = false;
    QTimer *m_moveSettle = nullptr;
    QTimer *m_resizeSettle = nullptr;
    bool m_shown = false;
};

} // namespace talv
