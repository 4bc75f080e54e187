#pragma once

#include <QWidget>

namespace talv {

// The phone pages' back arrow ("images/proxy/back.png") centred in a square touch area of
// `touchSide` design units; a tap closes `page`, back to the page below it.
class PhoneBackIcon final : public QWidget
{
    Q_OBJECT
public:
    PhoneBackIcon(QWidget *page, double touchSide, double iconWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    double m_touchSide;
};

} // namespace talv
