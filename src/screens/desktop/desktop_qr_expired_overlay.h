#pragma once

#include <QWidget>

#include <functional>

namespace talv {

class DesktopRoundButton;
class StyledText;

// Covers an expired QR code: the square darkened, the refresh picture, "二维码已失效" (or the
// message set) and the button "刷新重试", whose tap runs `onRefresh`.
class DesktopQrExpiredOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopQrExpiredOverlay(std::function<void()> onRefresh, QWidget *parent = nullptr);

    [[nodiscard]] DesktopRoundButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    DesktopRoundButton *m_refresh;
    StyledText *m_message;
};

} // namespace talv
