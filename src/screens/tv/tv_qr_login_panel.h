#pragma once

#include <QWidget>

#include <functional>

namespace talv {

class ImageView;
class QrCodeView;
class StyledText;
class TvQrExpiredOverlay;
class TvQrSuccessOverlay;

// The left half of the television login page: the logo, "扫码登录", the QR code through which a
// phone signs the television in, and its validity in minutes. Over the code lies the expired
// veil with 刷新重试 (also when no code could be had), or the success veil once a phone confirmed.
// It keeps nothing of its own: the page sets everything with `setState`.
class TvQrLoginPanel final : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        QString payload{};
        bool expired = false;
        bool confirmed = false;
        // No code could be had: the expired veil says so and offers 刷新重试.
        bool failed = false;
        int minutes = 5;
    };

    explicit TvQrLoginPanel(std::function<void()> onRefresh, QWidget *parent = nullptr);

    void setState(const State &state);

    [[nodiscard]] QrCodeView *code() const { return m_code; }
    [[nodiscard]] TvQrExpiredOverlay *expiredOverlay() const { return m_expired; }
    [[nodiscard]] TvQrSuccessOverlay *successOverlay() const { return m_success; }
    [[nodiscard]] StyledText *minutesLine() const { return m_minutes; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    ImageView *m_logo;
    StyledText *m_title;
    StyledText *m_hint;
    QWidget *m_box;
    QrCodeView *m_code;
    TvQrExpiredOverlay *m_expired;
    TvQrSuccessOverlay *m_success;
    StyledText *m_minutes;
};

} // namespace talv
