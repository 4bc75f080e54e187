#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The television home screen with its home, proxy and settings tabs.
class TvMainPage final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit TvMainPage(QWidget *parent = nullptr);
};

} // namespace talv
