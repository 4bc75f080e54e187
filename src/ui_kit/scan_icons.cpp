#include "ui_kit/scan_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talv {

namespace {

// The torch: a lamp head, the neck narrowing to the handle, and the switch as a cut-out.
QPainterPath torch(double shift)
{
    QPainterPath path;
    path.addRect(QRectF(6 + shift, 2, 12, 3));
    QPainterPath neck;
    neck.moveTo(6 + shift, 6);
    neck.lineTo(18 + shift, 6);
    neck.lineTo(15 + shift, 10.5);
    neck.lineTo(9 + shift, 10.5);
    neck.closeSubpath();
    path.addPath(neck);
    path.addRect(QRectF(9 + shift, 10.5, 6, 11.5));
    QPainterPath knob;
    knob.addEllipse(QPointF(12 + shift, 14.5), 1.2, 1.2);
    return path.subtracted(knob);
}

} // namespace

void ScanIcons::paint(QPainter &painter, Icon icon, QRectF box, QColor color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24, box.height() / 24);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case Icon::Close:
        painter.setPen(pen);
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icon::Picture: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        QPainterPath hills;
        hills.moveTo(5, 18);
        hills.lineTo(10, 11.5);
        hills.lineTo(13, 15);
        hills.lineTo(15.5, 12);
        hills.lineTo(19, 18);
        hills.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(hills);
        painter.drawEllipse(QPointF(8, 8.5), 1.6, 1.6);
        break;
    }
    case Icon::TorchOn: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(torch(0));
        break;
    }
    case Icon::TorchOff: {
        // The torch with a slash through it, the slash kept apart by a gap.
        QPainterPath slash;
        slash.moveTo(2.5, 3.5);
        slash.lineTo(20.5, 21.5);
        QPainterPathStroker gap;
        gap.setWidth(4.5);
        gap.setCapStyle(Qt::RoundCap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(torch(0).subtracted(gap.createStroke(slash)));
        painter.setPen(pen);
        painter.drawPath(slash);
        break;
    }
    case Icon::TorchAuto: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(torch(-4));
        // An "A" beside it, drawn as strokes.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath letter;
        letter.moveTo(15.5, 21);
        letter.lineTo(18.75, 12);
        letter.lineTo(22, 21);
        letter.moveTo(16.6, 18);
        letter.lineTo(20.9, 18);
        painter.drawPath(letter);
        break;
    }
    }
    painter.restore();
}

void ScanIcons::paintButton(QPainter &painter, Icon icon, QSizeF size, int iconSize, int padding,
                            QColor ground)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(size.width(), size.height());
    const QRectF circle((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    if (ground.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawEllipse(circle);
    }
    const double inset = side * padding / (iconSize + 2.0 * padding);
    paint(painter, icon, circle.adjusted(inset, inset, -inset, -inset), Qt::white);
    painter.restore();
}

} // namespace talv
