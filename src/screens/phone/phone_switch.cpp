/*
 * Paints a track with a knob for the value it holds and turns a tap into a request for the
 * opposite value. The value changes in setOn() alone, so an owner that ignores the request leaves
 * the switch as it was.
 */
#include "screens/phone/phone_switch.h"

#include "ui_kit/design_scale.h"
#include "ui_kit/tap_filter.h"

#include <QPainter>

namespace talv {

namespace {

// Design units.
constexpr QSizeF switchTrack{88, 48};
constexpr double switchKnobInset = 4;
const QColor switchOnTrack(0x34, 0xC7, 0x59);
const QColor switchOffTrack(0xE3, 0xE4, 0xE8);

} // namespace

PhoneSwitch::PhoneSwitch(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TapFilter::attach(this, [this] { emit changeRequested(!m_on); });
}

void PhoneSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize PhoneSwitch::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(switchTrack.width()), s.px(switchTrack.height()));
}

void PhoneSwitch::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    painter.setBrush(m_on ? switchOnTrack : switchOffTrack);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double inset = s(switchKnobInset);
    const double knob = track.height() - 2 * inset;
    // The knob keeps the same inset on either side. On a track of 88 by 48 with inset 4 it is 40
    // wide and starts at 4 when off, at 88 - 4 - 40 = 44 when on.
    const double left = m_on ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(left, track.top() + inset, knob, knob));
}

} // namespace talv
