#include "screens/phone/phone_main_page.h"

namespace talv {

PhoneMainPage::PhoneMainPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("PhoneMainPage"), parent)
{
}

} // namespace talv
