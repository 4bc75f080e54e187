#include "screens/phone/phone_login_page.h"

namespace talv {

PhoneLoginPage::PhoneLoginPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("PhoneLoginPage"), parent)
{
}

} // namespace talv
