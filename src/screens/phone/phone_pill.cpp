/*
 * Paints a filled pill behind a centred StyledText and hands taps to a TapFilter on the whole
 * widget. The size comes from the look's box in design units, and the fixed size policy makes
 * layouts keep to it.
 */
#include "screens/phone/phone_pill.h"

#include "ui_kit/design_scale.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talv {

PhonePill::PhonePill(const QString &label, const Look &look, std::function<void()> onTap,
                     QWidget *parent)
    : QWidget(parent), m_look(look),
      m_label(new StyledText(
          label, {.color = look.text, .fontSize = look.textSize, .fontWeight = look.textWeight},
          this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    TapFilter::attach(this, std::move(onTap));
}

QString PhonePill::label() const
{
    return m_label->text();
}

QSize PhonePill::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_look.box.width()), s.px(m_look.box.height()));
}

void PhonePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.fill);
    // Half the current height makes the ends full half circles at any scale, as long as the pill
    // is wider than tall.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace talv
