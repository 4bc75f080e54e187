#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;
class QMouseEvent;

namespace talv {

// The application's scroll behaviour: besides the wheel, a press-and-drag with the left mouse
// button scrolls every list, grid and page, as a finger does on a touch screen. A press that is
// released without moving reaches the view as an ordinary click.
//
// Installed once on the application: every scroll area shown afterwards takes part, except text
// fields that the user edits (a drag there selects text). On a scrolled page (a scroll area
// holding a widget) a drag may start on anything the page shows, its buttons and cards too, while
// the page has more to show than fits; the page's text fields keep their own drag.
class AppScrollBehavior final : public QObject
{
    Q_OBJECT
public:
    // Movement (logical pixels) after which a press becomes a drag.
    static constexpr int dragThreshold = 6;

    static void installOnApplication();
    // Makes one scroll area drag-scrollable (what the application-wide install does for each).
    static void installOn(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppScrollBehavior(QObject *parent) : QObject(parent) {}
    static AppScrollBehavior *filter();
    // `target`: the widget the press reached (the viewport, or a widget on the page).
    bool viewportEvent(QAbstractScrollArea *area, QWidget *target, QMouseEvent *event);

    QPointer<QAbstractScrollArea> m_area; // the area a left press is held on
    QPointer<QWidget> m_target;           // the widget that press reached
    QPoint m_pressPos;                    // global position of that press
    QPoint m_lastPos;
    bool m_dragging = false;
    bool m_replaying = false;
};

} // namespace talv
