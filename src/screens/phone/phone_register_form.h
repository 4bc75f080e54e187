#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace talv {

class CountdownTrigger;
class FieldBox;
class PhoneYellowButton;
class RegisterController;
class RegistrationFlow;
class VerifyCodeButton;

// The phone's registration: e-mail, the e-mail code with its send button and countdown,
// password, confirmation, 注册 and the agreement line with its two documents. The values live in
// the register controller; every showing fills the inputs from it anew.
class PhoneRegisterForm final : public QWidget
{
    Q_OBJECT
public:
    // `onRegistered` runs after the service accepted the registration.
    PhoneRegisterForm(RegisterController &controller, std::function<void()> onRegistered,
                      QWidget *parent = nullptr);

    [[nodiscard]] VerifyCodeButton *codeButton() const { return m_codeButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Sizes; // design units
    void showValues();
    void layOut();

    QPointer<RegisterController> m_controller;
    std::function<void()> m_onRegistered;
    RegistrationFlow *m_flow;
    CountdownTrigger *m_trigger;
    FieldBox *m_email;
    FieldBox *m_code;
    FieldBox *m_password;
    FieldBox *m_repeat;
    VerifyCodeButton *m_codeButton;
    PhoneYellowButton *m_register;
    QWidget *m_agreement;
};

} // namespace talv
