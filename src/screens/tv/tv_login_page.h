#pragma once

#include "records/enums.h"

#include <QPointer>
#include <QWidget>

namespace talv {

class FieldBox;
class FocusButton;
class LoginController;
class QrLoginState;
class StyledText;
class TvPageBackground;
class TvPill;
class TvQrLoginPanel;

// The television's login screen: on the left the QR panel through which a phone signs the
// television in, on the right the user-name and password form with 登录 and the installed
// version. The typed values, the login and the QR codes belong to the registered
// LoginController; the page shows them and installs its expiry and confirmation steps on it.
// Every control is a focus button, reached with the arrow keys and run with the select key.
class TvLoginPage final : public QWidget
{
    Q_OBJECT
public:
    explicit TvLoginPage(QWidget *parent = nullptr);

    [[nodiscard]] bool qrExpired() const;
    [[nodiscard]] bool qrConfirmed() const;
    [[nodiscard]] TvButtonStatus loginButtonStatus() const { return m_loginStatus; }
    [[nodiscard]] const QString &versionText() const { return m_versionText; }

    void showQrExpired();
    void showQrConfirmed();
    void refreshQrCode();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FocusButton *boxButton(FieldBox *box);
    void startLogin();
    void onEdited();
    void applyState();
    void layOut();

    QPointer<LoginController> m_controller;
    QrLoginState *m_qr = nullptr;
    TvButtonStatus m_loginStatus = TvButtonStatus::normal;
    QString m_versionText;

    TvPageBackground *m_frame;
    TvQrLoginPanel *m_qrPanel;
    QWidget *m_formPanel;
    StyledText *m_title;
    FieldBox *m_email;
    FieldBox *m_password;
    FocusButton *m_emailButton;
    FocusButton *m_passwordButton;
    TvPill *m_loginPill;
    FocusButton *m_loginButton;
    StyledText *m_version;
};

} // namespace talv
