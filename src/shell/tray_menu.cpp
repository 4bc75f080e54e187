#include "shell/tray_menu.h"

#include <QStringList>

#include <functional>

namespace talv {

namespace {

const TrayMenuItem *findIn(const QList<TrayMenuItem> &items,
                           const std::function<bool(const TrayMenuItem &)> &match)
{
    for (const TrayMenuItem &item : items) {
        if (match(item))
            return &item;
        if (const TrayMenuItem *inner = findIn(item.children, match))
            return inner;
    }
    return nullptr;
}

void outlineOf(const QList<TrayMenuItem> &items, const QString &indent, QStringList &lines)
{
    for (const TrayMenuItem &item : items) {
        if (item.kind == TrayItemKind::separator) {
            lines << indent + QStringLiteral("-");
            continue;
        }
        lines << indent + (item.checked ? QStringLiteral("[x] ") : QString()) + item.label;
        outlineOf(item.children, indent + QStringLiteral("  "), lines);
    }
}

} // namespace

TrayMenu TrayMenu::build(const Inputs &inputs, int &idCounter)
{
    const auto item = [&idCounter](TrayItemKind kind, const QString &label, TrayAction action,
                                   bool checked = false) {
        TrayMenuItem made;
        made.id = ++idCounter;
        made.kind = kind;
        made.label = label;
        made.action = action;
        made.checked = checked;
        return made;
    };
    const auto separator = [&item] { return item(TrayItemKind::separator, {}, TrayAction::none); };

    TrayMenu menu;
    QList<TrayMenuItem> &items = menu.m_items;
    items << item(TrayItemKind::normal,
                  inputs.signedIn ? QStringLiteral("打开面板") : QStringLiteral("登录"),
                  TrayAction::openPanel);
    items << separator();
    if (inputs.signedIn) {
        // The connect item is a check item whose mark is never set: its text tells the state.
        items << item(TrayItemKind::checkItem,
                      inputs.running ? QStringLiteral("断开连接") : QStringLiteral("一键加速"),
                      TrayAction::toggleConnect);
        items << separator();
        TrayMenuItem modes =
            item(TrayItemKind::submenu, QStringLiteral("切换模式"), TrayAction::none);
        modes.children << item(TrayItemKind::checkItem, QStringLiteral("智能模式"),
                               TrayAction::smartMode, inputs.modeIndex == 0);
        modes.children << item(TrayItemKind::checkItem, QStringLiteral("全局模式"),
                               TrayAction::globalMode, inputs.modeIndex == 1);
        items << modes;
        items << separator();
    }
    items << item(TrayItemKind::normal, QStringLiteral("退出"), TrayAction::exit);
    return menu;
}

const TrayMenuItem *TrayMenu::find(int id) const
{
    return findIn(m_items, [id](const TrayMenuItem &item) { return item.id == id; });
}

const TrayMenuItem *TrayMenu::findAction(TrayAction action) const
{
    return findIn(m_items, [action](const TrayMenuItem &item) { return item.action == action; });
}

QStringList TrayMenu::outline() const
{
    QStringList lines;
    outlineOf(m_items, {}, lines);
    return lines;
}

} // namespace talv
