#include "ui_kit/tap_filter.h"

#include <QMouseEvent>
#include <QWidget>

namespace talv {

void TapFilter::attach(QWidget *target, std::function<void()> onTap)
{
    new TapFilter(target, std::move(onTap));
}

TapFilter::TapFilter(QWidget *target, std::function<void()> onTap)
    : QObject(target), m_target(target), m_onTap(std::move(onTap))
{
    target->setCursor(Qt::PointingHandCursor);
    target->installEventFilter(this);
}

bool TapFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        if (m_target->rect().contains(mouse->position().toPoint()) && m_onTap) {
            // The step may delete the widget (and this filter with it): copy it first.
            const std::function<void()> step = m_onTap;
            step();
        }
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace talv
