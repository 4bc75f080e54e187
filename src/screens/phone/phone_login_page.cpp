/*
 * Puts a login form bound to the registered controller into a white scroll page.
 */
#include "screens/phone/phone_login_page.h"

#include "control/login_controllers.h"
#include "screens/phone/phone_login_form.h"
#include "service_api/api_client.h"

namespace talv {

PhoneLoginPage::PhoneLoginPage(QWidget *parent)
    : PhoneScrollPage(Qt::white,
                      new PhoneLoginForm(registeredLoginController(ApiClient::instance())), parent)
{
    setObjectName(QStringLiteral("PhoneLoginPage"));
    setWindowTitle(objectName());
}

PhoneLoginForm *PhoneLoginPage::form() const
{
    // The cast holds because the constructor hands the base a PhoneLoginForm as its content.
    return static_cast<PhoneLoginForm *>(widget());
}

} // namespace talv
