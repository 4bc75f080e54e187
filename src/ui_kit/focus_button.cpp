#include "ui_kit/focus_button.h"

#include "base/timings.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_traversal.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace talv {

namespace {

bool &alwaysShown()
{
    static bool always = false;
    return always;
}

bool &enterSelects()
{
    static bool selects = false;
    return selects;
}

} // namespace

// The focus ring: lies over the whole button, above its child, and lets the mouse through.
class FocusRing final : public QWidget
{
public:
    explicit FocusRing(FocusButton *button) : QWidget(button), m_button(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_button->glowing() || !m_button->m_options.ring)
            return;
        const DesignScale s = DesignScale::of(this);
        const QRectF child = QRectF(m_button->m_child->geometry());
        // The corners follow the radius as a rounded box of that size draws it: a radius larger
        // than half the box's shorter side makes round ends, never an ellipse.
        const qreal radius =
            qMin(s(m_button->m_options.borderRadius), qMin(child.width(), child.height()) / 2.0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath inside;
        inside.addRoundedRect(child, radius, radius);

        // The glow (#B3FEDE4E, blur 3) lies only outside the child, in the room around it; a
        // button without room all around has none (it would show only in its corners).
        const bool room = rect().adjusted(1, 1, -1, -1).contains(m_button->m_child->geometry());
        QPainterPath outside;
        outside.addRect(rect());
        if (room) {
            painter.save();
            painter.setClipPath(outside.subtracted(inside));
            QColor shadow = AppPalette::loginAccent;
            shadow.setAlpha(0xB3);
            for (int i = 3; i >= 1; --i) {
                QColor ring = shadow;
                ring.setAlphaF(shadow.alphaF() * (4 - i) / 4.0);
                painter.setPen(QPen(ring, 2.0 * s(i)));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(inside);
            }
            painter.restore();
        }

        // The ring itself lies over the child's edge, where it shows on any button: a band in
        // #E6FFFFFF, 3 units wide (2 pixels at least).
        const qreal band = qMax(2.0, s(3));
        const QRectF inner = child.adjusted(band, band, -band, -band);
        QPainterPath ring = inside;
        if (!inner.isEmpty()) {
            const qreal innerRadius = qMax(0.0, radius - band);
            QPainterPath hole;
            hole.addRoundedRect(inner, innerRadius, innerRadius);
            ring = inside.subtracted(hole);
        }
        painter.fillPath(ring, QColor(0xFF, 0xFF, 0xFF, 0xE6));
    }

private:
    FocusButton *m_button;
};

void FocusButton::setFocusAlwaysShown(bool always)
{
    alwaysShown() = always;
}

bool FocusButton::focusAlwaysShown()
{
    return alwaysShown();
}

void FocusButton::setEnterSelects(bool selects)
{
    enterSelects() = selects;
}

bool FocusButton::isSelect(const QKeyEvent &event)
{
    return event.key() == selectKey ||
           (enterSelects() && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter));
}

FocusButton::FocusButton(QWidget *child, std::function<void(QKeyEvent *)> onTap,
                         const Options &options, QWidget *parent)
    : QWidget(parent), m_child(child), m_ring(nullptr), m_onTap(std::move(onTap)),
      m_options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(child);
    child->setFocusPolicy(Qt::NoFocus);
    m_ring = new FocusRing(this);
    m_ring->raise();
    applySpacing();
    if (options.autofocus) {
        QTimer::singleShot(timings().autofocusDelay, this, [this] {
            if (isVisible())
                setFocus(Qt::OtherFocusReason);
        });
    }
}

void FocusButton::applySpacing()
{
    const DesignScale s = DesignScale::of(this);
    const QMarginsF m = m_options.spacing.value_or(QMarginsF(6, 6, 6, 6));
    layout()->setContentsMargins(s.px(m.left()), s.px(m.top()), s.px(m.right()), s.px(m.bottom()));
}

bool FocusButton::event(QEvent *event)
{
    // The spacing follows the design scale of the window the button is in.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show || event->type() == QEvent::Polish)
        applySpacing();
    return QWidget::event(event);
}

bool FocusButton::glowing() const
{
    return hasFocus() && (alwaysShown() || window()->testAttribute(Qt::WA_KeyboardFocusChange));
}

void FocusButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_ring->setGeometry(rect());
}

void FocusButton::keyPressEvent(QKeyEvent *event)
{
    if (isSelect(*event) && !event->isAutoRepeat()) {
        if (m_onTap)
            m_onTap(event);
        event->ignore();
        return;
    }
    if (const std::optional<FocusTraversal::Direction> direction =
            FocusTraversal::directionOf(event->key())) {
        if (FocusTraversal::move(this, *direction)) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

void FocusButton::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

void FocusButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_ring->update();
}

void FocusButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_ring->update();
}

} // namespace talv
