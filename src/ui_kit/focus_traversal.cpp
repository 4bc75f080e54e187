#include "ui_kit/focus_traversal.h"

#include "ui_kit/focus_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>
#include <tuple>

namespace talv {

namespace {

// A box seen along a direction: positions grow in that direction (left and up are mirrored), so
// that one rule serves all four. Centres are doubled to stay whole.
struct Seen
{
    long long start;   // the edge met first going that way
    long long end;     // the far edge
    long long centre2; // twice the centre along
    long long lo;      // the extent across
    long long hi;      //
    long long across2; // twice the centre across
};

Seen seen(const QRect &r, FocusTraversal::Direction direction)
{
    const long long x = r.x();
    const long long y = r.y();
    const long long w = r.width();
    const long long h = r.height();
    switch (direction) {
    case FocusTraversal::Direction::right:
        return {x, x + w, 2 * x + w, y, y + h, 2 * y + h};
    case FocusTraversal::Direction::left:
        return {-(x + w), -x, -(2 * x + w), y, y + h, 2 * y + h};
    case FocusTraversal::Direction::down:
        return {y, y + h, 2 * y + h, x, x + w, 2 * x + w};
    case FocusTraversal::Direction::up:
        break;
    }
    return {-(y + h), -y, -(2 * y + h), x, x + w, 2 * x + w};
}

FocusButton *enclosingButton(QWidget *widget, const QWidget *scope)
{
    for (QWidget *w = widget; w && w != scope; w = w->parentWidget()) {
        if (auto *button = qobject_cast<FocusButton *>(w))
            return button;
    }
    return nullptr;
}

// The focus buttons that the arrows can reach in `scope`, but `except`.
QList<FocusButton *> reachable(QWidget *scope, const FocusButton *except)
{
    QList<FocusButton *> found;
    const auto all = scope->findChildren<FocusButton *>();
    for (FocusButton *button : all) {
        if (button == except || !button->isVisible() || !button->isEnabled() ||
            button->focusPolicy() == Qt::NoFocus || FocusTraversal::scopeOf(button) != scope)
            continue;
        found << button;
    }
    return found;
}

QRect boxIn(const QWidget *widget, const QWidget *scope)
{
    return {widget->mapTo(scope, QPoint(0, 0)), widget->size()};
}

// The first focus button met when the arrow enters the scope from outside it: going down or
// right, the one whose top (left) edge comes first; going up or left, the one whose bottom
// (right) edge comes last.
std::optional<qsizetype> entry(const QList<QRect> &boxes, FocusTraversal::Direction direction)
{
    std::optional<qsizetype> best;
    std::tuple<long long, long long, long long> bestKey{};
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (boxes[i].isEmpty())
            continue;
        const Seen c = seen(boxes[i], direction);
        const std::tuple<long long, long long, long long> key{c.start, boxes[i].y(), boxes[i].x()};
        if (!best || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}

void focusAndShow(FocusButton *target, FocusTraversal::Direction direction)
{
    // Moving with the keys shows the focus from now on, on the desktop too.
    target->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    const bool backward =
        direction == FocusTraversal::Direction::left || direction == FocusTraversal::Direction::up;
    target->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(target, 0, 0);
            break;
        }
    }
}

} // namespace

FocusTraversal::FocusTraversal(QWidget *scope) : QObject(scope)
{
    scope->installEventFilter(this);
}

QWidget *FocusTraversal::scope() const
{
    return static_cast<QWidget *>(parent());
}

std::optional<FocusTraversal::Direction> FocusTraversal::directionOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return Direction::left;
    case Qt::Key_Right:
        return Direction::right;
    case Qt::Key_Up:
        return Direction::up;
    case Qt::Key_Down:
        return Direction::down;
    default:
        return std::nullopt;
    }
}

bool FocusTraversal::isBackKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Back;
}

std::optional<qsizetype> FocusTraversal::nearest(const QRect &from, const QList<QRect> &candidates,
                                                 Direction direction)
{
    const Seen f = seen(from, direction);
    std::optional<qsizetype> best;
    // (out of the band, distance, offset across, top, left): the smallest wins.
    using Key = std::tuple<bool, long long, long long, int, int>;
    Key bestKey{};
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QRect &box = candidates[i];
        if (box.isEmpty())
            continue;
        const Seen c = seen(box, direction);
        if (c.centre2 <= f.centre2 || c.end <= f.end)
            continue; // not that way
        const long long along = std::max(0LL, c.start - f.end);
        const bool inBand = c.lo < f.hi && f.lo < c.hi;
        const long long across = inBand ? 0 : std::max(c.lo - f.hi, f.lo - c.hi);
        const long long offset =
            c.across2 > f.across2 ? c.across2 - f.across2 : f.across2 - c.across2;
        const Key key{!inBand, inBand ? along : along + 2 * across, offset, box.y(), box.x()};
        if (!best || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}

QWidget *FocusTraversal::scopeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->findChild<FocusTraversal *>(QString(), Qt::FindDirectChildrenOnly))
            return const_cast<QWidget *>(w);
        if (w->isWindow())
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

bool FocusTraversal::move(QWidget *from, Direction direction)
{
    QWidget *scope = from ? scopeOf(from) : nullptr;
    if (!scope)
        return false;
    FocusButton *current = enclosingButton(from, scope);
    const QList<FocusButton *> buttons = reachable(scope, current);
    QList<QRect> boxes;
    boxes.reserve(buttons.size());
    for (const FocusButton *button : buttons)
        boxes << boxIn(button, scope);
    // The scope itself holding the focus (a page before anything on it was focused): the arrow
    // enters it.
    const std::optional<qsizetype> next =
        from == scope ? entry(boxes, direction)
                      : nearest(boxIn(current ? current : from, scope), boxes, direction);
    if (!next)
        return false;
    focusAndShow(buttons[*next], direction);
    return true;
}

bool FocusTraversal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent() || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (isBackKey(key->key())) {
        if (!key->isAutoRepeat())
            emit back();
        return true;
    }
    const std::optional<Direction> direction = directionOf(key->key());
    if (!direction)
        return false;
    // An arrow that the focused widget left alone (a focus button with nothing that way, a text
    // field's up and down, the scope itself).
    QWidget *focused = QApplication::focusWidget();
    if (!focused || (focused != scope() && !scope()->isAncestorOf(focused)))
        return false;
    return move(focused, *direction);
}

} // namespace talv
