#include "app/navigator.h"

namespace talv {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {}

void Navigator::push(QWidget *screen)
{
    addWidget(screen);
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
