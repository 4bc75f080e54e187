#pragma once

#include <QWidget>

namespace talv {

class ImageView;
class StyledText;

// The veil over a QR code that a phone has confirmed: the success picture and "扫码成功".
class TvQrSuccessOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit TvQrSuccessOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ImageView *m_picture;
    StyledText *m_message;
};

} // namespace talv
