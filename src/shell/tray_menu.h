#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace talv {

// What a tray menu item does when chosen.
enum class TrayAction { none, openPanel, toggleConnect, smartMode, globalMode, exit };

enum class TrayItemKind { normal, separator, checkItem, submenu };

struct TrayMenuItem final
{
    int id = 0;
    TrayItemKind kind = TrayItemKind::normal;
    QString label;
    bool checked = false;
    TrayAction action = TrayAction::none;
    QList<TrayMenuItem> children; // only for submenus

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

// The tray's context menu as plain data: built from what the menu shows, handed to the system's
// tray, and searched by item id when the user chooses an item. Every item, separators and
// submenus included, gets a fresh id from the counter.
class TrayMenu final
{
public:
    struct Inputs
    {
        bool signedIn = false;
        bool running = false;         // the core runs (the connection is on)
        std::optional<int> modeIndex; // 0 smart, 1 global; none without the node controller
    };

    [[nodiscard]] static TrayMenu build(const Inputs &inputs, int &idCounter);

    [[nodiscard]] const QList<TrayMenuItem> &items() const { return m_items; }
    // The item with `id`, submenus included; null when the menu has none.
    [[nodiscard]] const TrayMenuItem *find(int id) const;
    // The first item (submenus included) that runs `action`; null when none does.
    [[nodiscard]] const TrayMenuItem *findAction(TrayAction action) const;

    // One line per item, submenu items indented, separators as "-", check marks as "[x] ".
    [[nodiscard]] QStringList outline() const;

private:
    QList<TrayMenuItem> m_items;
};

} // namespace talv
