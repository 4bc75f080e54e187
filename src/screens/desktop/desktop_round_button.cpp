#include "screens/desktop/desktop_round_button.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace talv {

namespace {

// The look of the two kinds.
const QColor filledText(0x1A, 0x1A, 0x1A);
const QColor pressedShade(0, 0, 0, 0x26);

} // namespace

DesktopRoundButton::DesktopRoundButton(const QString &text, const Options &options, QWidget *parent)
    : QAbstractButton(parent), m_options(options)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize DesktopRoundButton::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_options.box.width()), s.px(m_options.box.height()));
}

void DesktopRoundButton::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QColor textColour = Qt::white;
    if (m_options.look == Look::filled) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, AppPalette::goldStart);
        gradient.setColorAt(1, AppPalette::goldEnd);
        painter.fillPath(path, gradient);
        textColour = filledText;
    } else {
        painter.setPen(QPen(Qt::white, std::max(1.0, s(1))));
        painter.drawPath(path);
    }
    if (isDown())
        painter.fillPath(path, pressedShade);
    if (hasFocus()) {
        painter.setPen(QPen(AppPalette::loginAccent, std::max(1.0, s(1)), Qt::DotLine));
        painter.drawPath(path);
    }
    appTextStyle({.color = textColour, .fontSize = s(m_options.textSize), .fontWeight = 500})
        .applyTo(painter);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace talv
