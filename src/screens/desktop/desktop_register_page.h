#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace talv {

class RegistrationFlow;
class CountdownTrigger;
class Card;
class FieldBox;
class DesktopRoundButton;
class RegisterController;
class VerifyCodeButton;

// Page 1 of the desktop login window: e-mail, the e-mail code with its send button and
// countdown, the password twice, 注册 and the links to the two agreement documents. The typed
// values live in the RegisterController the window hands over; "返回" and a successful
// registration run `onBack`.
class DesktopRegisterPage final : public QWidget
{
    Q_OBJECT
public:
    DesktopRegisterPage(RegisterController &controller, std::function<void()> onBack,
                        QWidget *parent = nullptr);

    [[nodiscard]] VerifyCodeButton *codeButton() const { return m_codeButton; }

    void onSendCode();
    void onRegister();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Sizes; // design units
    // Each field shows its controller value.
    void showValues();
    void layOut();

    QPointer<RegisterController> m_controller;
    std::function<void()> m_onBack;
    RegistrationFlow *m_flow;
    CountdownTrigger *m_trigger;
    Card *m_card;
    QWidget *m_backRow;
    FieldBox *m_email;
    FieldBox *m_code;
    FieldBox *m_password;
    FieldBox *m_repeat;
    VerifyCodeButton *m_codeButton;
    DesktopRoundButton *m_registerButton;
    QWidget *m_agreementRow;
};

} // namespace talv
