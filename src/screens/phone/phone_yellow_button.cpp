#include "screens/phone/phone_yellow_button.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/tap_filter.h"

#include <QPainter>

namespace talv {

PhoneYellowButton::PhoneYellowButton(const QString &label, std::function<void()> onTap,
                                     QWidget *parent)
    : PhoneYellowButton(label, Look{}, std::move(onTap), parent)
{
}

PhoneYellowButton::PhoneYellowButton(const QString &label, const Look &look,
                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_label(label), m_look(look)
{
    TapFilter::attach(this, std::move(onTap));
}

void PhoneYellowButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    update();
}

QSize PhoneYellowButton::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_look.box.width()), s.px(m_look.box.height())};
}

void PhoneYellowButton::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppPalette::goldStart);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    appTextStyle({.color = QColor(0x1A, 0x1A, 0x1A),
                  .fontSize = s(m_look.textSize),
                  .fontWeight = m_look.textWeight})
        .applyTo(p);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace talv
