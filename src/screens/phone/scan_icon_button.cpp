#include "screens/phone/scan_icon_button.h"

#include <QPainter>

namespace talv {

ScanIconButton::ScanIconButton(ScanIcons::Icon icon, int iconSize, int padding, QColor ground,
                               QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize), m_padding(padding),
      m_ground(ground)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QSize ScanIconButton::sizeHint() const
{
    return {m_iconSize + 2 * m_padding, m_iconSize + 2 * m_padding};
}

void ScanIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ScanIcons::paintButton(painter, m_icon, size(), m_iconSize, m_padding, m_ground);
}

} // namespace talv
