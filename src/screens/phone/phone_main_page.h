#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The phone and tablet home screen with its home, proxy and tools tabs.
class PhoneMainPage final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit PhoneMainPage(QWidget *parent = nullptr);
};

} // namespace talv
