#include "app/system_tray.h"

#include "shell/tray_menu.h"
#include "ui_kit/image_cache.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace talv {

namespace {

void addItems(QMenu *menu, const QList<TrayMenuItem> &items, SystemTray *tray)
{
    for (const TrayMenuItem &item : items) {
        switch (item.kind) {
        case TrayItemKind::separator:
            menu->addSeparator()->setData(item.id);
            break;
        case TrayItemKind::submenu: {
            QMenu *inner = menu->addMenu(item.label);
            inner->menuAction()->setData(item.id);
            addItems(inner, item.children, tray);
            break;
        }
        case TrayItemKind::normal:
        case TrayItemKind::checkItem: {
            QAction *action = menu->addAction(item.label);
            action->setData(item.id);
            action->setCheckable(item.kind == TrayItemKind::checkItem);
            action->setChecked(item.checked);
            const int id = item.id;
            const bool checked = item.checked;
            if (tray)
                QObject::connect(action, &QAction::triggered, tray, [tray, action, id, checked] {
                    // The tick shows the state, not the click: a choice that changes the state
                    // brings a new menu.
                    action->setChecked(checked);
                    emit tray->itemChosen(id);
                });
            break;
        }
        }
    }
}

QAction *findAction(QMenu *menu, int id)
{
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == id && !action->menu())
            return action;
        if (QMenu *inner = action->menu()) {
            if (QAction *found = findAction(inner, id))
                return found;
        }
    }
    return nullptr;
}

std::optional<bool> &availableForTesting()
{
    static std::optional<bool> available;
    return available;
}

} // namespace

SystemTray::SystemTray(QObject *parent) : QObject(parent) {}

bool SystemTray::isAvailable()
{
    return availableForTesting().value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void SystemTray::setAvailableForTesting(std::optional<bool> available)
{
    availableForTesting() = available;
}

QIcon SystemTray::iconOrFallback(const QString &file)
{
    if (QFileInfo::exists(file))
        return QIcon(file);
    return QIcon(QPixmap::fromImage(readImageFile(QString::fromLatin1(fallbackIconFile))));
}

SystemTray::~SystemTray()
{
    delete m_menu.data();
}

void SystemTray::destroyIcon()
{
    delete m_icon;
    m_icon = nullptr;
}

void SystemTray::setIcon(const QString &file)
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        ++m_iconsMade;
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        emit iconClicked();
                });
        if (m_menu)
            m_icon->setContextMenu(m_menu);
        if (!m_toolTip.isEmpty())
            m_icon->setToolTip(m_toolTip);
    }
    m_icon->setIcon(iconOrFallback(file));
    m_icon->show();
}

void SystemTray::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

QMenu *SystemTray::buildMenu(const TrayMenu &menu, SystemTray *reportTo)
{
    auto *made = new QMenu;
    made->setObjectName(QStringLiteral("TrayMenu"));
    addItems(made, menu.items(), reportTo);
    return made;
}

void SystemTray::setContextMenu(const TrayMenu &menu)
{
    QMenu *made = buildMenu(menu, this);
    if (m_icon)
        m_icon->setContextMenu(made);
    // The menu handed over before stays until the events of its own click have been delivered.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = made;
}

bool SystemTray::trigger(int id)
{
    QAction *action = m_menu ? findAction(m_menu, id) : nullptr;
    if (!action || action->isSeparator())
        return false;
    action->trigger();
    return true;
}

} // namespace talv
