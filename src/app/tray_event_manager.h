#pragma once

#include <QObject>

namespace talv {

class WindowHelper;

// The reactions to the tray: a click on the icon shows the window; a chosen menu item runs its
// action, after which frames are drawn for the pause delay (so the screens show its effect even
// while the window is hidden).
class TrayEventManager final : public QObject
{
    Q_OBJECT
public:
    TrayEventManager(WindowHelper &helper, QObject *parent = nullptr);

private:
    void onItemChosen(int id);

    WindowHelper &m_helper;
};

} // namespace talv
