#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace talv {

// Moves the keyboard focus between focus buttons with the arrow keys, as a remote control does:
// to the nearest focus button in the arrow's direction; when there is none that way the focus
// stays. Installed on a page or a dialog (its scope), it keeps the arrows among the focus buttons
// inside it (those of a scope nested in it excluded) and turns the back keys (Escape, Backspace)
// that reach it into `back`. Focus buttons outside any scope move among those of their window.
class FocusTraversal final : public QObject
{
    Q_OBJECT
public:
    enum class Direction { left, right, up, down };

    explicit FocusTraversal(QWidget *scope);

    [[nodiscard]] QWidget *scope() const;

    // The direction of an arrow key; none for any other key.
    [[nodiscard]] static std::optional<Direction> directionOf(int key);
    [[nodiscard]] static bool isBackKey(int key);

    // Of `candidates` (boxes in one coordinate system), the index of the one to go to from `from`
    // in `direction`; none when none lies that way. A candidate lies that way when its centre and
    // its far edge are both beyond those of `from`. Those that share a band with `from` (they
    // overlap it across the direction, as the buttons of a row do for left and right) come first,
    // nearest edge first, then the one whose centre is least off to the side; without any in the
    // band, the one with the least distance along plus twice the distance across. Ties go to the
    // one higher up, then further left.
    [[nodiscard]] static std::optional<qsizetype>
    nearest(const QRect &from, const QList<QRect> &candidates, Direction direction);

    // Moves the focus from `from` (a focus button, or a widget inside one or inside a scope) to
    // the nearest focus button of its scope in `direction`, brings that into view when it lies in
    // a scroll area and marks the window as driven by the keyboard. False when nothing lies that
    // way.
    static bool move(QWidget *from, Direction direction);

    // The scope `widget` belongs to: the nearest widget above it (or itself) with a traversal
    // installed, else its window.
    [[nodiscard]] static QWidget *scopeOf(const QWidget *widget);

signals:
    // A back key went down and reached the scope.
    void back();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace talv
