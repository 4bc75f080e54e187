#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The phone login screen (e-mail login form, link to registration).
class PhoneLoginPage final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit PhoneLoginPage(QWidget *parent = nullptr);
};

} // namespace talv
