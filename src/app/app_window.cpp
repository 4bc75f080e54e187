#include "app/app_window.h"

#include "app/app_root.h"
#include "app/system_tray.h"
#include "app/window_helper.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace talv {

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppWindow"));
    setWindowTitle(QString::fromLatin1(title));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_moveSettle = new QTimer(this);
    m_moveSettle->setSingleShot(true);
    m_moveSettle->setInterval(settleMs);
    connect(m_moveSettle, &QTimer::timeout, this, [this] { emit moveEnded(pos()); });
    m_resizeSettle = new QTimer(this);
    m_resizeSettle->setSingleShot(true);
    m_resizeSettle->setInterval(settleMs);
    connect(m_resizeSettle, &QTimer::timeout, this, [this] { emit resizeEnded(size()); });
}

AppWindow::~AppWindow() = default;

void AppWindow::holdFirstFrame()
{
    m_held = true;
    applyUpdates();
}

void AppWindow::releaseFirstFrame()
{
    if (!m_held)
        return;
    m_held = false;
    applyUpdates();
}

void AppWindow::pauseFrames()
{
    m_paused = true;
    applyUpdates();
}

void AppWindow::resumeFrames()
{
    m_paused = false;
    applyUpdates();
}

void AppWindow::applyUpdates()
{
    const bool drawing = (!m_held || !m_root) && !m_paused;
    if (updatesEnabled() == drawing)
        return;
    setUpdatesEnabled(drawing);
    if (drawing)
        update();
}

bool AppWindow::reachable(const QRect &geometry)
{
    // Enough of the window on one screen to take it with the pointer.
    const QSize grip(std::min(geometry.width(), 64), std::min(geometry.height(), 32));
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = geometry.intersected(screen->availableGeometry());
        if (shown.width() >= grip.width() && shown.height() >= grip.height())
            return true;
    }
    return false;
}

void AppWindow::setUpDesktop(const WindowProps &props)
{
    const QSize size(qRound(props.width), qRound(props.height));
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowIcon(SystemTray::iconOrFallback(WindowHelper::iconFile()));
    if (props.left && props.top) {
        const QRect stored(QPoint(qRound(*props.left), qRound(*props.top)), size);
        if (reachable(stored))
            move(stored.topLeft());
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            // Stored on a screen that is gone: the window could not be reached there.
            move(screen->availableGeometry().center() - QPoint(size.width(), size.height()) / 2);
    }
    show();
    raise();
    activateWindow();
}

void AppWindow::setUpOther(QSize size, const QColor &ground)
{
    m_ground = ground;
    resize(size);
    show();
}

void AppWindow::setRoot(AppRoot *root)
{
    m_root = root;
    layout()->addWidget(root);
    applyUpdates();
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}

void AppWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        emit focusChanged(isActiveWindow());
    } else if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if (isMinimized() && !(change->oldState() & Qt::WindowMinimized))
            emit minimized();
    }
}

void AppWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_moveSettle->start();
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_resizeSettle->start();
}

void AppWindow::paintEvent(QPaintEvent *event)
{
    // The root covers the window once it is placed.
    if (!m_root && m_ground.isValid())
        QPainter(this).fillRect(event->rect(), m_ground);
}

void AppWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        emit firstShown();
    }
}

} // namespace talv
