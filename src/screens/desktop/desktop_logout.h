#pragma once

#include <functional>

namespace talv {

class ApiClient;

// The desktop's sign-out, in this order: "login_action" "0", the stored tokens and the client's
// token dropped and the account data forgotten (which stops the QR polls and the service's
// heartbeat); the node catalogue's heartbeat stopped and its lists emptied; a fresh QR code for
// the coming login screen; the user marked signed out; the tray rebuilt; the node catalogue
// removed from the registry; then a new login screen in place of the main frame. A running
// connection stays up. `done` runs once everything is done.
void desktopLogout(ApiClient &client, std::function<void()> done = {});

} // namespace talv
