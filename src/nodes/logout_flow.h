#pragma once

#include <QList>

#include <functional>

namespace talv {

class ApiClient;

// The sign-out as every form runs it: the same steps, in the order of the form. A running
// connection stays up. UI thread only.
class LogoutFlow final
{
public:
    enum class Step {
        // The login screen in place of the main screen.
        screen,
        // "login_action" "0", the stored tokens and the client's token dropped, the account data
        // forgotten (which stops the QR polls and the service's heartbeat); waited for.
        account,
        // The same, all of it done before the next step starts: the removal of the stored tokens
        // is begun and not waited for (the secret store works in order, so what a later sign-in
        // stores comes after it).
        accountAtOnce,
        // The node catalogue's heartbeat stopped and its lists emptied.
        nodes,
        // A fresh QR login on the registered login controller (one is made when none is).
        qrLogin,
        // The user marked signed out.
        user,
        // The tray rebuilt, its icon made again.
        tray,
        // The node catalogue removed from the registry.
        nodeController,
    };

    // The desktop's: every step, the screen last.
    [[nodiscard]] static QList<Step> desktopOrder();
    // The television's: the screen last after a tap, first after the select key.
    [[nodiscard]] static QList<Step> tvOrder(bool bySelectKey);
    // The phone's: the screen first, then the account and the node lists, all before the login
    // screen takes its first event.
    [[nodiscard]] static QList<Step> phoneOrder();

    // Runs `order` through `client`; the screen step is `showLogin`, the form's own. `done` runs
    // once every step is done.
    static void run(ApiClient &client, const QList<Step> &order, std::function<void()> showLogin,
                    std::function<void()> done = {});
};

} // namespace talv
