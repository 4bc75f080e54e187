#pragma once

#include <QWidget>

#include <optional>

class QScrollArea;

namespace talv {

class ImageView;
class PhonePillButton;
class PhoneTitleBar;

// The page on which a signed-in phone user confirms the QR login of a desktop or television:
// "授权登录" sends the confirmation of the scanned code and goes back to the main page (closing
// the scan page too); "取消授权" and the back icon only close this page.
class PhoneAuthorizeLoginPage final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneAuthorizeLoginPage(std::optional<QString> deviceCode, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &deviceCode() const { return m_deviceCode; }

    // Sends the confirmation (not waited for), closes this page and announces `authorized`, on
    // which the scan page below closes too.
    void confirm();
    // Closes this page.
    void cancel();

signals:
    void authorized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<QString> m_deviceCode;
    QScrollArea *m_scroll;
    QWidget *m_column;
    ImageView *m_topImage;
    PhoneTitleBar *m_titleBar;
    ImageView *m_logo;
    PhonePillButton *m_confirm;
    PhonePillButton *m_cancel;
};

} // namespace talv
