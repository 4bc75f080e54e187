#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The desktop login screen (login form, QR-login panel, registration).
class DesktopLoginWindow final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit DesktopLoginWindow(QWidget *parent = nullptr);
};

} // namespace talv
