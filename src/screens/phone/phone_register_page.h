#pragma once

#include "screens/phone/phone_scroll_page.h"

namespace talv {

class PhoneBackIcon;
class PhoneRegisterForm;

// The phone form's registration screen, opened above the login page: a back icon and the
// registration form on a white page that scrolls, over the registered register controller.
class PhoneRegisterPage final : public PhoneScrollPage
{
    Q_OBJECT
public:
    explicit PhoneRegisterPage(QWidget *parent = nullptr);

    [[nodiscard]] PhoneRegisterForm *form() const { return m_form; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    PhoneBackIcon *m_back;
    PhoneRegisterForm *m_form;
};

} // namespace talv
