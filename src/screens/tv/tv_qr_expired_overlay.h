#pragma once

#include <QWidget>

#include <functional>

namespace talv {

class FocusButton;
class ImageView;
class StyledText;

// The veil over a QR code that can no longer be scanned: the refresh picture, a line saying why
// ("二维码已失效", or that no code could be had) and 刷新重试, which asks for a new code.
class TvQrExpiredOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit TvQrExpiredOverlay(std::function<void()> onRefresh, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    [[nodiscard]] QString message() const;
    [[nodiscard]] FocusButton *refreshButton() const { return m_refresh; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    ImageView *m_picture;
    StyledText *m_message;
    FocusButton *m_refresh;
};

} // namespace talv
