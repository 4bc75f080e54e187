#pragma once

#include "screens/phone/phone_scroll_page.h"

namespace talv {

class PhoneLoginForm;

// The phone form's sign-in screen: the e-mail login form on a white page that scrolls, over the
// registered login controller.
class PhoneLoginPage final : public PhoneScrollPage
{
    Q_OBJECT
public:
    explicit PhoneLoginPage(QWidget *parent = nullptr);

    [[nodiscard]] PhoneLoginForm *form() const;
};

} // namespace talv
