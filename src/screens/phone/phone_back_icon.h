#pragma once

#include <QWidget>

namespace talv {

// The phone pages' back arrow ("images/proxy/back.png") centred in a square touch area of
// `touchSide` design units; a tap goes back to the page below.
class PhoneBackIcon final : public QWidget
{
    Q_OBJECT
public:
    PhoneBackIcon(double touchSide, double iconWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    double m_touchSide;
};

} // namespace talv
