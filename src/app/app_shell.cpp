#include "app/app_shell.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "control/controller_registry.h"
#include "l10n/app_strings.h"
#include "records/live_state.h"
#include "service_api/user_controller.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/overlay_layer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>

namespace talv {

void AppShell::show()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppShell::hideToTray()
{
    if (m_window)
        m_window->hide();
}

QStringList AppShell::trayMenuEntries(const LiveState &liveState, bool signedIn)
{
    QStringList entries;
    entries << (signedIn ? QStringLiteral("打开面板") : QStringLiteral("登录"))
            << QStringLiteral("-");
    if (signedIn) {
        entries << (liveState.runTime() ? QStringLiteral("断开连接") : QStringLiteral("一键加速"))
                << QStringLiteral("-") << QStringLiteral("切换模式") << QStringLiteral("-");
    }
    entries << QStringLiteral("退出");
    return entries;
}

void AppShell::updateTrayMenu(LiveState &liveState, AppState &, bool focus)
{
    const UserController *user = ControllerRegistry::instance().find<UserController>();
    qDebug().noquote()
        << "[Tray] menu" << (focus ? "(icon made again)" : "")
        << trayMenuEntries(liveState, user && user->loggedIn()).join(QLatin1Char('|'));
}

void AppShell::exit()
{
    QCoreApplication::exit(0);
}

void AppUiServices::showConfirmDialog(const QString &title, const QString &text,
                                      std::function<void(std::optional<bool>)> answer)
{
    if (!talv::showConfirmDialog(title, text, answer))
        answer(std::nullopt);
}

void AppUiServices::showToast(const QString &text)
{
    if (OverlayLayer *layer = OverlayLayer::current())
        layer->showToast(text);
    else
        qDebug().noquote() << "[Toast]" << text;
}

bool AppUiServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void AppUiServices::showFirstPage()
{
    if (!m_window || !m_window->root())
        return;
    Navigator &navigator = m_window->root()->navigator();
    while (navigator.pop()) {
    }
}

QString AppUiServices::message(const QString &english, const QString &key) const
{
    return lookupMessage(english, key);
}

} // namespace talv
