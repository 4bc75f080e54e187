/*
 * Paints a two-way switch in one widget and lets two child widgets, one per half, catch the taps.
 * The halves draw nothing themselves; paintEvent() takes the pill positions from pillRect() and
 * the look from m_selected. A tap stores the index, repaints and calls the owner back, while
 * setSelected() changes the picture silently.
 */
#include "screens/phone/phone_mode_switch.h"

#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/tap_filter.h"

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
    for (int i = 0; i < 2; ++i) {
        m_halves[i] = new QWidget(this);
        m_halves[i]->setObjectName(QStringLiteral("phoneMode%1").arg(i));
        TapFilter::attach(m_halves[i], [this, i] { tapped(i); });
    }
}

// Does not call m_onChanged, so an owner can mirror outside state here without hearing its own
// change back. An index other than 0 or 1 is ignored.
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
    // At scale 1 and width 264 the gap is (264 - 2 * 124) / 3 = 5.33, which puts the pills at 5.33
    // and 134.67.
    const double gap = (width() - 2 * s(Sizes::pillWidth)) / 3;
    const double x = gap + index * (s(Sizes::pillWidth) + gap);
    return QRectF(x, (height() - s(Sizes::pillHeight)) / 2, s(Sizes::pillWidth),
                  s(Sizes::pillHeight))
        .toRect();
}

void PhoneModeSwitch::resizeEvent(QResizeEvent *)
{
    m_halves[0]->setGeometry(0, 0, width() / 2, height());
    // Takes the rest, so an odd width leaves no dead column: 263 splits into 131 and 132.
    m_halves[1]->setGeometry(width() / 2, 0, width() - width() / 2, height());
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

void PhoneModeSwitch::tapped(int index)
{
    // Stored before the callback runs, so a callback that reads selected() gets the new index.
    m_selected = index;
    update();
    if (m_onChanged)
        m_onChanged(index);
}

} // namespace talv
