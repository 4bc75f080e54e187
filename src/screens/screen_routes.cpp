#include "screens/screen_routes.h"

#include "screens/desktop/desktop_background.h"
#include "screens/desktop/desktop_login_window.h"
#include "screens/desktop/desktop_main_frame.h"
#include "screens/phone/phone_login_page.h"
#include "screens/phone/phone_main_page.h"
#include "screens/tv/tv_login_page.h"
#include "screens/tv/tv_main_page.h"

namespace talv {

QWidget *homeScreenFor(TalvDeviceType type)
{
    switch (type) {
    case TalvDeviceType::phone:
    case TalvDeviceType::tablet:
        return new PhoneMainPage;
    case TalvDeviceType::tv:
        return new TvMainPage;
    case TalvDeviceType::windows_pc:
    case TalvDeviceType::macos_pc:
        break;
    }
    return new DesktopMainFrame;
}

QWidget *loginScreenFor(TalvDeviceType type)
{
    switch (type) {
    case TalvDeviceType::phone:
    case TalvDeviceType::tablet:
        return new PhoneLoginPage;
    case TalvDeviceType::tv:
        return new TvLoginPage;
    case TalvDeviceType::windows_pc:
    case TalvDeviceType::macos_pc:
        break;
    }
    return new DesktopLoginWindow;
}

QString firstPictureFor(TalvDeviceType type)
{
    switch (type) {
    case TalvDeviceType::phone:
    case TalvDeviceType::tablet:
    case TalvDeviceType::tv:
        return {};
    case TalvDeviceType::windows_pc:
    case TalvDeviceType::macos_pc:
        break;
    }
    return QString::fromLatin1(DesktopBackground::pictureName);
}

} // namespace talv
