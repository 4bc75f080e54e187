/*
 * Watches one window and, when a resize changes its width, has the widgets inside measured and
 * painted again before announcing the new factor.
 */
#include "ui_kit/design_scale_watcher.h"

#include "ui_kit/design_scale.h"

#include <QEvent>
#include <QWidget>

namespace talv {

DesignScaleWatcher::DesignScaleWatcher(QWidget *window) : QObject(window), m_window(window)
{
    m_lastWidth = window->width();
    window->installEventFilter(this);
}

bool DesignScaleWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize &&
        m_window->width() != m_lastWidth) {
        // Remembered before the signal goes out; a resize that changes only the height is skipped,
        // as the scale depends on width alone.
        m_lastWidth = m_window->width();
        const auto children = m_window->findChildren<QWidget *>();
        for (QWidget *child : children) {
            child->updateGeometry();
            child->update();
        }
        emit scaleChanged(DesignScale::of(m_window).factor());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace talv
