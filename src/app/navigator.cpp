#include "app/navigator.h"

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
    emit topChanged(screen);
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
