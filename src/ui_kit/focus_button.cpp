#include "ui_kit/focus_button.h"

#include "base/timings.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace talv {

FocusButton::FocusButton(QWidget *child, std::function<void(QKeyEvent *)> onTap,
                         const Options &options, QWidget *parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(child);
    child->setFocusPolicy(Qt::NoFocus);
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

void FocusButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return; // unfocused: nothing around the child
    const DesignScale s = DesignScale::of(this);
    const qreal radius = s(m_options.borderRadius);
    const QRectF box = QRectF(m_child->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath inside;
    inside.addRoundedRect(box, radius, radius);
    // The shadow (#B3FEDE4E, blur 3) lies only outside the box.
    QPainterPath outside;
    outside.addRect(rect());
    painter.setClipPath(outside.subtracted(inside));
    QColor shadow = AppPalette::loginAccent;
    shadow.setAlpha(0xB3);
    for (int i = 3; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() * (4 - i) / 4.0);
        painter.setPen(QPen(ring, 2.0 * i));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE6), 0)); // a hairline
    painter.drawRoundedRect(box, radius, radius);
}

void FocusButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == selectKey && !event->isAutoRepeat()) {
        if (m_onTap)
            m_onTap(event);
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (moveFocus(event->key())) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void FocusButton::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

bool FocusButton::moveFocus(int key)
{
    const QRect from(mapTo(window(), QPoint(0, 0)), size());
    const QPoint centre = from.center();
    FocusButton *best = nullptr;
    long long bestScore = std::numeric_limits<long long>::max();
    const auto candidates = window()->findChildren<FocusButton *>();
    for (FocusButton *other : candidates) {
        if (other == this || !other->isVisible() || !other->isEnabled())
            continue;
        const QRect to(other->mapTo(window(), QPoint(0, 0)), other->size());
        const QPoint d = to.center() - centre;
        long long along = 0, across = 0;
        switch (key) {
        case Qt::Key_Left:
            along = -d.x(), across = d.y();
            break;
        case Qt::Key_Right:
            along = d.x(), across = d.y();
            break;
        case Qt::Key_Up:
            along = -d.y(), across = d.x();
            break;
        default:
            along = d.y(), across = d.x();
            break;
        }
        if (along <= 0)
            continue;
        // Nearest in the direction; straying sideways costs more than going far.
        const long long score = along * along + 4 * across * across;
        if (score < bestScore) {
            bestScore = score;
            best = other;
        }
    }
    if (!best)
        return false;
    best->setFocus(key == Qt::Key_Left || key == Qt::Key_Up ? Qt::BacktabFocusReason
                                                            : Qt::TabFocusReason);
    for (QWidget *w = best->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(best);
            break;
        }
    }
    return true;
}

void FocusButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void FocusButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace talv
