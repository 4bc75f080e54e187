#pragma once

#include "control/app_holders.h"
#include "records/delay.h"
#include "records/enums.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace talv {

// The application's operations, called by the screens, the tray, the hot keys and the account
// flows: the controller's start-up, connecting and disconnecting, applying the current profile,
// choosing a node, the toggles, the debounced refresh jobs and the exit. It acts on the four holders
// it was made with. Everything runs on the UI thread.
class AppController final : public QObject
{
    Q_OBJECT
public:
    explicit AppController(const AppHolders &holders, QObject *parent = nullptr);
    ~AppController() override;

    [[nodiscard]] const AppHolders &holders() const { return m_holders; }

    // Set by the home pages; called after each traffic update task.
    std::function<void()> onTrafficUpdated;
    // Set by the node catalogue; called after a profile refresh.
    std::function<void(int)> onProfileRefreshed;

    // The next mode of [rule, global, direct] (after direct comes rule) into ClashConfig.
    void cycleMode();
    // Negates the TUN switch of ClashConfig.
    void toggleTun();
    // Negates the system-proxy wish of Config.
    void toggleSystemProxy();
    // Debounced: raises AppState's check counter by one.
    void addCheckIpNum();
    // Debounced save step; it writes nothing (the stored configurations are read, never written).
    void savePreferences();
    // Records a latency result.
    void setDelay(const Delay &delay);
    // Rebuilds the tray menu (focus: the tray icon is destroyed and made again first); returns at
    // once. Nothing outside the desktop form.
    void updateTray(bool focus = false);

private:
    AppHolders m_holders;
};

} // namespace talv
