#include "gallery/desktop_user.h"

#include "control/controller_registry.h"
#include "service_api/account_state.h"
#include "service_api/user_controller.h"

namespace talv::gallery {

void showDesktopUser(bool signedIn)
{
    ControllerRegistry::instance().put<UserController>();
    UserInfo user;
    user.id = 1;
    user.email = QStringLiteral("xiaoming@example.org");
    user.username = QStringLiteral("小明");
    AccountState::instance().setUserInfo(signedIn ? std::optional<UserInfo>(user) : std::nullopt);
}

} // namespace talv::gallery
