#pragma once

#include <QString>

namespace talv {

class TrayMenu;

// The system tray as the client uses it: one icon with a tooltip and a context menu.
class TrayFacility
{
public:
    virtual ~TrayFacility() = default;

    // Removes the icon from the tray (it comes back with the next setIcon).
    virtual void destroyIcon() = 0;
    // Shows the icon of `file` in the tray.
    virtual void setIcon(const QString &file) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces the context menu.
    virtual void setContextMenu(const TrayMenu &menu) = 0;
};

} // namespace talv
