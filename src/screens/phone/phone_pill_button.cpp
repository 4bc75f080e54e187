/*
 * Paints a QAbstractButton by hand as a rounded box with centred text; press and click handling
 * come from the base class. Box, radius and font size are design units, scaled anew at each size
 * request and paint.
 */
#include "screens/phone/phone_pill_button.h"

#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace talv {

PhonePillButton::PhonePillButton(const QString &text, const Options &options, QWidget *parent)
    : QAbstractButton(parent), m_options(options)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize PhonePillButton::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_options.box.width()), s.px(m_options.box.height()));
}

void PhonePillButton::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), s(m_options.radius), s(m_options.radius));
    painter.fillPath(path, m_options.fill);
    // While pressed, black at 0x1A of 0xFF, about 10%, darkens the same path, so it keeps to the
    // rounded corners; the text goes on afterwards and is not dimmed.
    if (isDown())
        painter.fillPath(path, QColor(0, 0, 0, 0x1A));
    appTextStyle({.color = m_options.textColor,
                  .fontSize = s(m_options.fontSize),
                  .fontWeight = m_options.fontWeight})
        .applyTo(painter);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace talv
