#pragma once

#include "control/app_holders.h"
#include "records/tray_state.h"

#include <QObject>

#include <functional>
#include <optional>

namespace talv {

// Derives the tray's inputs from the holders on every change of any of them and tells the tray
// when the derived state differs from the last one; a notification that changes none of its
// fields tells nothing.
class TrayStateWatcher final : public QObject
{
    Q_OBJECT
public:
    TrayStateWatcher(const AppHolders &holders, std::function<void(const TrayState &)> onChanged,
                     QObject *parent = nullptr);

    // The state as the holders give it now.
    [[nodiscard]] TrayState derive() const;
    // Derives the state and tells the tray when it changed; the first call always tells.
    void refresh();

private:
    AppHolders m_holders;
    std::function<void(const TrayState &)> m_onChanged;
    std::optional<TrayState> m_last;
};

} // namespace talv
