/*
 * Paints a rounded panel with a plain or gradient fill and an optional border, converting the
 * look's design units through DesignScale at each paint, and keeps mouse presses and releases from
 * reaching its parent.
 */
#include "ui_kit/card.h"

#include "ui_kit/design_scale.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talv {

Card::Card(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Card::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the box shrinks by half the pen width to keep the border
    // inside the widget: a 2 pixel pen gives an inset of 1. The width must match the pen set
    // below.
    const double inset = m_look.border ? std::max(1.0, s(m_look.borderWidth)) / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, s(m_look.radius), s(m_look.radius));
    if (m_look.fillEnd) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, m_look.fill);
        gradient.setColorAt(1, *m_look.fillEnd);
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, m_look.fill);
    }
    if (m_look.border) {
        painter.setPen(QPen(*m_look.border, std::max(1.0, s(m_look.borderWidth))));
        painter.drawPath(path);
    }
}

void Card::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace talv
