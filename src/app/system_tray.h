#pragma once

#include "shell/tray_facility.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <optional>

class QSystemTrayIcon;

namespace talv {

class TrayMenu;

// The system tray of the desktop: one icon whose context menu is made from the menu model. A
// left click on the icon and a chosen item are reported; the right button opens the menu.
class SystemTray final : public QObject, public TrayFacility
{
    Q_OBJECT
public:
    // The icon shown when the icon file is missing.
    static constexpr const char *fallbackIconFile = ":/talvero/talvero.png";
    // The icon of `file`, or the fallback icon when there is no such file.
    [[nodiscard]] static QIcon iconOrFallback(const QString &file);

    // Whether the desktop shows a system tray (a stock GNOME session or a bare X server has none).
    [[nodiscard]] static bool isAvailable();
    // Tests: a tray there or not regardless of the system (none: the system's answer).
    static void setAvailableForTesting(std::optional<bool> available);

    explicit SystemTray(QObject *parent = nullptr);
    ~SystemTray() override;

    void destroyIcon() override;
    void setIcon(const QString &file) override;
    void setToolTip(const QString &text) override;
    void setContextMenu(const TrayMenu &menu) override;

    [[nodiscard]] QSystemTrayIcon *icon() const { return m_icon; }
    [[nodiscard]] QMenu *menu() const { return m_menu; }
    // How many times an icon was made (a destroyed icon is made again by setIcon).
    [[nodiscard]] int iconsMade() const { return m_iconsMade; }

    // The menu the tray shows for `menu`; a chosen item is reported by `reportTo` when given.
    [[nodiscard]] static QMenu *buildMenu(const TrayMenu &menu, SystemTray *reportTo = nullptr);

    // Chooses the item `id` of the current menu as a click on it does; false when it has none.
    bool trigger(int id);

signals:
    void iconClicked();
    void itemChosen(int id);

private:
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QString m_toolTip;
    int m_iconsMade = 0;
};

} // namespace talv
