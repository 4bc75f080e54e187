#pragma once

#include "records/enums.h"
#include "records/hot_key_action.h"

#include <QList>
#include <QObject>

#include <memory>

namespace talv {

class Config;
class HotKeys;

// Keeps the system-wide hot keys in line with the bindings of the configuration: each change of
// the binding list replaces all hot keys; a pressed hot key runs its bound operation. A binding
// without a key or without a modifier stays in the settings but gets no hot key. Registrations
// run one list at a time, in the order the lists came.
class HotKeyBindingManager final : public QObject
{
    Q_OBJECT
public:
    // Registers the configuration's bindings with `hotKeys` now and again whenever they change.
    HotKeyBindingManager(Config &config, std::unique_ptr<HotKeys> hotKeys,
                         QObject *parent = nullptr);
    ~HotKeyBindingManager() override;

    // Replaces all hot keys by the usable `bindings`; a refused one is logged and skipped.
    void registerAll(const QList<HotKeyAction> &bindings);
    // Runs the operation bound to `action`.
    static void dispatch(HotAction action);

    // The bindings that hold a hot key now.
    [[nodiscard]] const QList<HotKeyAction> &registered() const { return m_registered; }
    // The system's modifier flags of `modifiers`.
    [[nodiscard]] static unsigned modifierFlags(const OrderedSet<KeyboardModifier> &modifiers);

signals:
    // A hot key was pressed (before its operation runs).
    void pressed(HotAction action);

private:
    void onConfigChanged();

    Config &m_config;
    std::unique_ptr<HotKeys> m_hotKeys;
    QList<HotKeyAction> m_bindings;
    QList<HotKeyAction> m_registered;
};

} // namespace talv
