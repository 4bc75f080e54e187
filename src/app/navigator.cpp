#include "app/navigator.h"

#include "ui_kit/screen_events.h"

#include <QLayout>

namespace talv {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {}

void Navigator::push(QWidget *screen)
{
    addWidget(screen);
    // A screen made before it was in the window measured its contents at another scale: the
    // sizes its widgets and layouts keep are dropped, so they are measured again at the window's.
    const auto widgets = screen->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->updateGeometry();
    const auto layouts = screen->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        layout->invalidate();
    setCurrentWidget(screen);
    // A new screen has no control focused: the screen holds the focus itself, so that the window
    // gives none of its controls the focus when it is activated. A key or a press moves it on.
    const QWidget *focused = screen->window()->focusWidget();
    if (!focused || !screen->isAncestorOf(focused))
        screen->setFocus(Qt::OtherFocusReason);
    emit topChanged(screen);
}

bool Navigator::open(QWidget *page)
{
    const QWidget *current = top();
    if (current && !page->objectName().isEmpty() && current->objectName() == page->objectName()) {
        delete page;
        return false;
    }
    push(page);
    return true;
}

void Navigator::follow(ScreenEvents &events)
{
    connect(&events, &ScreenEvents::pageWanted, this, &Navigator::open);
    // Back: only the page on top closes.
    connect(&events, &ScreenEvents::closeWanted, this, [this](QWidget *page) {
        if (page && top() == page)
            pop();
    });
}

void Navigator::replaceAll(QWidget *screen)
{
    while (count() > 0) {
        QWidget *old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    push(screen);
}

bool Navigator::pop()
{
    if (count() < 2)
        return false;
    QWidget *old = widget(count() - 1);
    removeWidget(old);
    old->deleteLater();
    setCurrentIndex(count() - 1);
    emit topChanged(top());
    return true;
}

QWidget *Navigator::top() const
{
    return count() > 0 ? widget(count() - 1) : nullptr;
}

} // namespace talv
