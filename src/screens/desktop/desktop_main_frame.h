#pragma once

#include "ui_kit/placeholder_screen.h"

namespace talv {

// The desktop home screen with its home, proxy and tools tabs.
class DesktopMainFrame final : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit DesktopMainFrame(QWidget *parent = nullptr);
};

} // namespace talv
