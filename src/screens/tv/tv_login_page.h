#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The television login screen (QR panel, user-name and password form).
class TvLoginPage final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit TvLoginPage(QWidget *parent = nullptr);
};

} // namespace talv
