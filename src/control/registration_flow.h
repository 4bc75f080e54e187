#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace talv {

class ApiClient;
class AuthService;
class RegisterController;

// The registration as every form runs it over the values of the register controller: the e-mail
// code sent and the account registered, each outcome told in a toast. Failures of the requests
// themselves are told by the API client. UI thread only.
class RegistrationFlow final : public QObject
{
    Q_OBJECT
public:
    // Reads `controller` while it lives; sends through `client`, which must outlive it.
    RegistrationFlow(RegisterController &controller, ApiClient &client, QObject *parent = nullptr);

    // An e-mail that is no address: "请输入正确的邮箱" and nothing sent. Otherwise the send-code
    // countdown starts (whatever the answer) and the code is asked for: "验证码已发送" or
    // "验证码发送失败".
    void sendCode();
    // "注册成功" and then `registered`, or "注册失败".
    void registerAccount(std::function<void()> registered = {});

private:
    QPointer<RegisterController> m_controller;
    AuthService *m_auth;
};

} // namespace talv
