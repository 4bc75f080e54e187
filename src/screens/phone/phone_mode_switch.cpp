#include "screens/phone/phone_mode_switch.h"

#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace talv {

struct PhoneModeSwitch::Sizes
{
    static constexpr double width = 264;
    static constexpr double height = 64;
    static constexpr double pillWidth = 124;
    static constexpr double pillHeight = 56;
    static constexpr double text = 26;
};

PhoneModeSwitch::PhoneModeSwitch(std::function<void(int index)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("PhoneModeSwitch"));
    setCursor(Qt::PointingHandCursor);
}

void PhoneModeSwitch::setSelected(int index)
{
    if (index == m_selected || index < 0 || index > 1)
        return;
    m_selected = index;
    update();
}

QSize PhoneModeSwitch::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::width), s.px(Sizes::height)};
}

QRect PhoneModeSwitch::pillRect(int index) const
{
    // The two pills spread evenly: the same space before, between and after them.
    const DesignScale s = DesignScale::of(this);
    const double gap = (width() - 2 * s(Sizes::pillWidth)) / 3;
    const double x = gap + index * (s(Sizes::pillWidth) + gap);
    return QRectF(x, (height() - s(Sizes::pillHeight)) / 2, s(Sizes::pillWidth),
                  s(Sizes::pillHeight))
        .toRect();
}

int PhoneModeSwitch::pillAt(const QPoint &pos) const
{
    // Each half of the switch belongs to its pill.
    if (!rect().contains(pos))
        return -1;
    return pos.x() < width() / 2 ? 0 : 1;
}

void PhoneModeSwitch::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x14));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QString labels[] = {QStringLiteral("智能"), QStringLiteral("全局")};
    for (int i = 0; i < 2; ++i) {
        const bool on = i == m_selected;
        const QRectF pill = pillRect(i);
        if (on) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        appTextStyle({.color = QColor(0x1A, 0x1A, 0x1A, on ? 0xFF : 0x73),
                      .fontSize = s(Sizes::text),
                      .fontWeight = on ? 700 : 400})
            .applyTo(p);
        p.drawText(pill, Qt::AlignCenter, labels[i]);
    }
}

void PhoneModeSwitch::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? pillAt(event->position().toPoint()) : -1;
}

void PhoneModeSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    if (event->button() != Qt::LeftButton || pressed < 0 ||
        pillAt(event->position().toPoint()) != pressed)
        return;
    m_selected = pressed;
    update();
    if (m_onChanged)
        m_onChanged(pressed);
}

} // namespace talv
