#pragma once

#include "ui_kit/scan_icons.h"

#include <QAbstractButton>
#include <QColor>

namespace talv {

// A white icon of the scan page as a button: the icon `iconSize` wide with `padding` around it,
// on a round ground of `ground` (none when transparent). Sizes are logical pixels: the scan page
// is laid out in screen units, not design units.
class ScanIconButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ScanIconButton(ScanIcons::Icon icon, int iconSize, int padding, QColor ground,
                   QWidget *parent = nullptr);

    [[nodiscard]] ScanIcons::Icon icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScanIcons::Icon m_icon;
    int m_iconSize;
    int m_padding;
    QColor m_ground;
};

} // namespace talv
