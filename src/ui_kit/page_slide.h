#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace talv {

// The change between the pages of a tabbed screen: the new page comes in from one side as the
// old one leaves at the other, a page apart, within the area that holds them, over
// `Timings::pageAnimation` with the standard ease. Nothing waits for it: a key pressed while the
// pages move ends the move first, so that the key (an arrow looking for the nearest control)
// acts on the pages at rest. A slide still running ends where it was going before the next one
// starts; an area that is not shown changes at once.
class PageSlide final : public QObject
{
    Q_OBJECT
public:
    // `area` holds the pages and gives them their size.
    explicit PageSlide(QWidget *area);

    // The ease of page and tab changes: the cubic (0.25, 0.1) (0.25, 1.0).
    [[nodiscard]] static QEasingCurve ease();

    // `page` (a child of the area) in place of the current one, coming in from the right when
    // `fromRight`, else from the left. `left` runs with the page that went once it is out of
    // sight (at once when nothing moves), to hide or drop it.
    void slideTo(QWidget *page, bool fromRight, std::function<void(QWidget *)> left);
    // Ends a running slide where it was going.
    void finish();
    // Places the pages again after the area changed its size.
    void place();

    [[nodiscard]] bool sliding() const;
    [[nodiscard]] QWidget *current() const { return m_current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeAt(double progress);

    QWidget *m_area;
    QVariantAnimation *m_animation;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_leaving;
    std::function<void(QWidget *)> m_left;
    int m_direction = 1;
};

} // namespace talv
