#pragma once

#include <QWidget>

namespace talv {

// Covers a QR code that a phone confirmed: the square darkened, the success picture and
// "扫码成功".
class DesktopQrSuccessOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopQrSuccessOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Sizes; // design units
};

} // namespace talv
