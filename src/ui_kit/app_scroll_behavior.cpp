#include "ui_kit/app_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace talv {

namespace {

bool takesPart(const QAbstractScrollArea *area)
{
    if (const auto *edit = qobject_cast<const QTextEdit *>(area))
        return edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(area))
        return edit->isReadOnly();
    return true;
}

QAbstractScrollArea *areaOfViewport(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

} // namespace

AppScrollBehavior *AppScrollBehavior::filter()
{
    static QPointer<AppScrollBehavior> instance;
    if (!instance)
        instance = new AppScrollBehavior(QCoreApplication::instance());
    return instance;
}

void AppScrollBehavior::installOnApplication()
{
    QCoreApplication::instance()->installEventFilter(filter());
}

void AppScrollBehavior::installOn(QAbstractScrollArea *area)
{
    if (!area || !takesPart(area) || area->property("talvDragScroll").toBool())
        return;
    area->setProperty("talvDragScroll", true);
    area->viewport()->installEventFilter(filter());
}

bool AppScrollBehavior::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // Application-wide: each scroll area joins when it is first polished.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched))
            installOn(area);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (QAbstractScrollArea *area = areaOfViewport(watched);
            area && area->property("talvDragScroll").toBool())
            return viewportEvent(area, static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool AppScrollBehavior::viewportEvent(QAbstractScrollArea *area, QMouseEvent *event)
{
    if (m_replaying)
        return false;
    const QPoint global = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton || m_area)
            return false;
        // Held back until it is clear whether this press is a click or a drag.
        m_area = area;
        m_pressPos = m_lastPos = global;
        m_dragging = false;
        return true;
    case QEvent::MouseMove:
        if (area != m_area || !(event->buttons() & Qt::LeftButton))
            return false;
        if (!m_dragging && (global - m_pressPos).manhattanLength() < dragThreshold)
            return true;
        m_dragging = true;
        {
            const QPoint delta = global - m_lastPos;
            m_lastPos = global;
            QScrollBar *h = area->horizontalScrollBar();
            QScrollBar *v = area->verticalScrollBar();
            h->setValue(h->value() - delta.x());
            v->setValue(v->value() - delta.y());
        }
        return true;
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton || area != m_area)
            return false;
        const bool dragged = m_dragging;
        m_area = nullptr;
        m_dragging = false;
        if (dragged)
            return true;
        // A click: the held press reaches the view now, then this release.
        QWidget *viewport = area->viewport();
        const QPointF local = viewport->mapFromGlobal(m_pressPos);
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(m_pressPos), Qt::LeftButton,
                          Qt::LeftButton, event->modifiers());
        m_replaying = true;
        QApplication::sendEvent(viewport, &press);
        m_replaying = false;
        return false;
    }
    default:
        return false;
    }
}

} // namespace talv
