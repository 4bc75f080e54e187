#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace talv {

class Card;
class FieldBox;
class DesktopQrExpiredOverlay;
class DesktopQrSuccessOverlay;
class DesktopRoundButton;
class StyledText;
class ImageView;
class LoginController;
class QrCodeView;
class QrLoginState;

// Page 0 of the desktop login window: the account card (e-mail, password, 登录, the link to
// the register page) and, in the same place, the QR card, switched by the corner image. The
// typed values, the login and the QR codes belong to the registered LoginController; the form
// shows them and installs its expiry and confirmation steps on it.
class DesktopLoginForm final : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopLoginForm(std::function<void()> onRegisterTap, QWidget *parent = nullptr);

    [[nodiscard]] bool showAccountForm() const { return m_showAccountForm; }
    [[nodiscard]] bool qrExpired() const;
    // The last code request failed (the controller's state as shown).
    [[nodiscard]] bool qrFailed() const { return m_qrFailed; }
    [[nodiscard]] bool qrConfirmed() const;

    void toggleLoginMode();
    void showQrExpired();
    void showQrConfirmed();
    void refreshQrCode();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void buildAccountCard();
    void buildQrCard();
    void showController();
    void applyState();
    void layOut();

    QPointer<LoginController> m_controller;
    std::function<void()> m_onRegisterTap;
    bool m_showAccountForm = true;
    QrLoginState *m_qr;
    bool m_qrFailed = false;

    ImageView *m_logo;
    Card *m_accountCard;
    Card *m_qrCard;
    ImageView *m_corner;
    StyledText *m_accountTitle = nullptr;
    FieldBox *m_email = nullptr;
    FieldBox *m_password = nullptr;
    DesktopRoundButton *m_loginButton = nullptr;
    QWidget *m_registerRow = nullptr;
    StyledText *m_qrTitle = nullptr;
    StyledText *m_qrHint = nullptr;
    QWidget *m_qrBox = nullptr;
    QrCodeView *m_qrCode = nullptr;
    DesktopQrExpiredOverlay *m_expiredOverlay = nullptr;
    DesktopQrSuccessOverlay *m_successOverlay = nullptr;
    StyledText *m_qrMinutes = nullptr;
};

} // namespace talv
