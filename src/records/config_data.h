#pragma once

#include "records/access_control.h"
#include "records/app_setting.h"
#include "records/dav.h"
#include "records/hot_key_action.h"
#include "records/network_props.h"
#include "records/profile.h"
#include "records/proxies_style.h"
#include "records/theme_props.h"
#include "records/vpn_props.h"
#include "records/window_props.h"

#include <memory>

namespace talv {

// The profile and hot-key lists of the configuration, held through shared pointers: the holder
// tells "the same list object" (no change) from "a new list" (a change, whatever its elements).
using ProfileList = std::shared_ptr<const QList<Profile>>;
using HotKeyActionList = std::shared_ptr<const QList<HotKeyAction>>;

// The values of Config, in field order (the text form's), with their stored JSON form. The
// initialisers are the values of a new configuration; the holder (config.h) owns one of these
// and adds change notification.
struct ConfigData final
{
    AppSetting appSetting = defaultAppSetting();
    ProfileList profiles = std::make_shared<const QList<Profile>>();
    std::optional<QString> currentProfileId;
    bool isAccessControl = false;
    AccessControl accessControl;
    std::optional<DAV> dav;
    WindowProps windowProps;
    ThemeProps themeProps = defaultThemeProps();
    VpnProps vpnProps;
    NetworkProps networkProps;
    bool overrideDns = true;
    HotKeyActionList hotKeyActions = std::make_shared<const QList<HotKeyAction>>();
    ProxiesStyle proxiesStyle;

    static constexpr const char *recordName = "Config";
    static const auto &fields();
    // The stored form's key order (themeProps last) and its readers: the animation flag always
    // reads false, an unreadable theme falls back to the default, a WebDAV target whose password
    // cannot be opened reads as none, and "isAccessControl" is always written false.
    static const auto &jsonFields();

private:
    static AppSetting readAppSetting(const QJsonValue &json, unsigned flags);
    static std::optional<DAV> readDav(const QJsonValue &json, unsigned flags);
    static ThemeProps readThemeProps(const QJsonValue &json, unsigned flags);
    static JsonValue writeFalse(const bool &) { return JsonValue(false); }
};

inline const auto &ConfigData::fields()
{
    using D = ConfigData;
    static const auto list = std::make_tuple(
        field(&D::appSetting, "appSetting"), field(&D::profiles, "profiles"),
        field(&D::currentProfileId, "currentProfileId"),
        field(&D::isAccessControl, "isAccessControl"), field(&D::accessControl, "accessControl"),
        field(&D::dav, "dav"), field(&D::windowProps, "windowProps"),
        field(&D::themeProps, "themeProps"), field(&D::vpnProps, "vpnProps"),
        field(&D::networkProps, "networkProps"), field(&D::overrideDns, "overrideDns"),
        field(&D::hotKeyActions, "hotKeyActions"), field(&D::proxiesStyle, "proxiesStyle"));
    return list;
}

inline const auto &ConfigData::jsonFields()
{
    using D = ConfigData;
    static const auto list = std::make_tuple(
        field(&D::appSetting, "appSetting").readWith(&D::readAppSetting),
        field(&D::profiles, "profiles"), field(&D::currentProfileId, "currentProfileId"),
        field(&D::isAccessControl, "isAccessControl").writeWith(&D::writeFalse),
        field(&D::accessControl, "accessControl").required(),
        field(&D::dav, "dav").readWith(&D::readDav), field(&D::windowProps, "windowProps"),
        field(&D::vpnProps, "vpnProps"), field(&D::networkProps, "networkProps"),
        field(&D::overrideDns, "overrideDns").orDefault(false),
        field(&D::hotKeyActions, "hotKeyActions"), field(&D::proxiesStyle, "proxiesStyle"),
        field(&D::themeProps, "themeProps").readWith(&D::readThemeProps));
    return list;
}

} // namespace talv
