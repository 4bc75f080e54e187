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

bool canScroll(const QAbstractScrollArea *area)
{
    return area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum() ||
           area->horizontalScrollBar()->maximum() > area->horizontalScrollBar()->minimum();
}

// The scroll area whose page holds `widget` (a control or card on a scrolled page), when a drag
// that starts on it should scroll that page: the nearest area around it, taking part and able to
// scroll. A text field keeps its drag for selecting.
QAbstractScrollArea *areaOfPageContent(QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_InputMethodEnabled))
        return nullptr;
    for (QWidget *child = widget, *parent = widget->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        if (QAbstractScrollArea *area = areaOfViewport(parent)) {
            return area->property("talvDragScroll").toBool() && canScroll(area) ? area : nullptr;
        }
    }
    return nullptr;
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
        if (QAbstractScrollArea *area = areaOfViewport(watched)) {
            if (area->property("talvDragScroll").toBool())
                return viewportEvent(area, area->viewport(), static_cast<QMouseEvent *>(event));
        } else if (auto *widget = qobject_cast<QWidget *>(watched)) {
            // A press on what a page shows: held on the widget pressed, scrolling the page.
            if (QAbstractScrollArea *page = areaOfPageContent(widget))
                return viewportEvent(page, widget, static_cast<QMouseEvent *>(event));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool AppScrollBehavior::viewportEvent(QAbstractScrollArea *area, QWidget *target,
                                      QMouseEvent *event)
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
        m_target = target;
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
        const QPointer<QWidget> pressed = m_target;
        m_area = nullptr;
        m_target = nullptr;
        m_dragging = false;
        if (dragged || !pressed)
            return true;
        // A click: the held press reaches the widget pressed now, then this release.
        const QPointF local = pressed->mapFromGlobal(m_pressPos);
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(m_pressPos), Qt::LeftButton,
                          Qt::LeftButton, event->modifiers());
        m_replaying = true;
        QApplication::sendEvent(pressed, &press);
        m_replaying = false;
        return false;
    }
    default:
        return false;
    }
}

} // namespace talv
