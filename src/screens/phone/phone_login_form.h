#pragma once

#include <QPointer>
#include <QWidget>

namespace talv {

class FieldBox;
class ImageView;
class LoginController;
class PhoneYellowButton;
class StyledText;

// The phone's e-mail sign-in: e-mail and password boxes, the error lines a rejected login leaves,
// 登录, the link to registration and the installed version. The typed values and the login are
// the login controller's; the form keeps only which box was tapped last and whether the service
// has rejected a login (both boxes red from then on).
class PhoneLoginForm final : public QWidget
{
    Q_OBJECT
public:
    enum Field { none = -1, email = 0, password = 1 };

    explicit PhoneLoginForm(LoginController &controller, QWidget *parent = nullptr);

    [[nodiscard]] int focusedField() const { return m_focusedField; }
    [[nodiscard]] bool showFieldErrors() const { return m_showFieldErrors; }
    [[nodiscard]] const QString &versionText() const { return m_versionText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    QWidget *errorLine(const QString &text);
    void clearField(Field field);
    void startLogin();
    void applyState();
    void layOut();

    QPointer<LoginController> m_controller;
    int m_focusedField = none;
    bool m_showFieldErrors = false;
    QString m_versionText;

    FieldBox *m_email;
    FieldBox *m_password;
    ImageView *m_emailClear;
    ImageView *m_passwordClear;
    QWidget *m_emailError;
    QWidget *m_passwordError;
    PhoneYellowButton *m_login;
    QWidget *m_registerLine;
    StyledText *m_version;
};

} // namespace talv
