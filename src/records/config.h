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

#include <QObject>

#include <memory>

namespace talv {

// The client's own settings and its subscription profiles. Observers connect to `changed`,
// which a setter emits once when it really changed a value. The settings records are values:
// a change is always the assignment of a new one.
class Config final : public QObject
{
    Q_OBJECT

public:
    // A configuration with the defaults of a new installation.
    explicit Config(QObject *parent = nullptr);

    // Reads the stored form. Throws RecordError: "accessControl" missing or no object, a value
    // of the wrong kind, or a nested record that fails (themeProps falls back to its default
    // instead). A WebDAV target whose password cannot be opened reads as none.
    static std::unique_ptr<Config> fromJson(const QJsonObject &object, QObject *parent = nullptr);
    // The stored form; "isAccessControl" is always written false.
    [[nodiscard]] JsonValue toJson() const;
    // "Config{_appSetting: ..., _profiles: [...], ...}" with the WebDAV password masked.
    [[nodiscard]] QString toText() const;

    [[nodiscard]] const AppSetting &appSetting() const { return m_appSetting; }
    [[nodiscard]] const QList<Profile> &profiles() const { return m_profiles; }
    [[nodiscard]] const std::optional<QString> &currentProfileId() const { return m_currentProfileId; }
    [[nodiscard]] bool isAccessControl() const { return m_isAccessControl; }
    [[nodiscard]] const AccessControl &accessControl() const { return m_accessControl; }
    [[nodiscard]] const std::optional<DAV> &dav() const { return m_dav; }
    [[nodiscard]] const WindowProps &windowProps() const { return m_windowProps; }
    [[nodiscard]] const ThemeProps &themeProps() const { return m_themeProps; }
    [[nodiscard]] const VpnProps &vpnProps() const { return m_vpnProps; }
    [[nodiscard]] const NetworkProps &networkProps() const { return m_networkProps; }
    [[nodiscard]] bool overrideDns() const { return m_overrideDns; }
    [[nodiscard]] const QList<HotKeyAction> &hotKeyActions() const { return m_hotKeyActions; }
    [[nodiscard]] const ProxiesStyle &proxiesStyle() const { return m_proxiesStyle; }

    void setAppSetting(const AppSetting &value);
    // The two list setters compare by identity: only a list that does not share the held list's
    // data counts as a change, whatever its elements.
    void setProfiles(const QList<Profile> &value);
    void setCurrentProfileId(const std::optional<QString> &value);
    void setIsAccessControl(bool value);
    void setAccessControl(const AccessControl &value);
    void setDav(const std::optional<DAV> &value);
    void setWindowProps(const WindowProps &value);
    void setThemeProps(const ThemeProps &value);
    void setVpnProps(const VpnProps &value);
    void setNetworkProps(const NetworkProps &value);
    void setOverrideDns(bool value);
    void setHotKeyActions(const QList<HotKeyAction> &value);
    void setProxiesStyle(const ProxiesStyle &value);

    // The profile named by currentProfileId; nullopt when none is set or none has that id.
    [[nodiscard]] std::optional<Profile> currentProfile() const;
    // The first profile with `id`; nullopt for no id and for an id that names no profile.
    [[nodiscard]] std::optional<Profile> getProfile(const std::optional<QString> &id) const;
    [[nodiscard]] std::optional<Profile> getCurrentProfile() const;
    // The current profile's group -> node choices; empty without a current profile.
    [[nodiscard]] OrderedMap<QString, QString> currentSelectedMap() const;
    // Stores `name` as the current profile's group and notifies; nothing without a current
    // profile or when it already has that name.
    void updateCurrentGroupName(const QString &name);
    // Inserts the profile, or replaces the one with its id in place, under a unique label and
    // with isUpdating false. Does not notify.
    void putProfile(const Profile &profile);
    // putProfile, then notifies, always.
    void setProfile(const Profile &profile);
    // The label under which a profile with `id` may be stored: `label` itself (absent stays
    // absent) unless another profile already shows that text, then the next free "label(n)".
    [[nodiscard]] std::optional<QString> uniqueLabel(const std::optional<QString> &label,
                                                     const QString &id) const;

Q_SIGNALS:
    void changed();

private:
    template<class T>
    void assignIfDifferent(T &field, const T &value);

    AppSetting m_appSetting = defaultAppSetting();
    QList<Profile> m_profiles;
    std::optional<QString> m_currentProfileId;
    bool m_isAccessControl = false;
    AccessControl m_accessControl;
    std::optional<DAV> m_dav;
    WindowProps m_windowProps;
    ThemeProps m_themeProps = defaultThemeProps();
    VpnProps m_vpnProps;
    NetworkProps m_networkProps;
    bool m_overrideDns = true;
    QList<HotKeyAction> m_hotKeyActions;
    ProxiesStyle m_proxiesStyle;
};

} // namespace talv
