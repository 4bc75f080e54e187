#pragma once

#include "records/config_data.h"

#include <QObject>

#include <memory>

namespace talv {

// The client's own settings and its subscription profiles. Observers connect to `changed`,
// which a setter emits once when it really changed a value. The settings records are values:
// a change is always the assignment of a new one. There is no value equality: two holders are
// equal only when they are the same object.
class Config final : public QObject
{
    Q_OBJECT

public:
    // A configuration with the defaults of a new installation.
    explicit Config(QObject *parent = nullptr);
    ~Config() override;

    // Reads the stored form. Throws RecordError: "accessControl" missing or no object, a value
    // of the wrong kind, or a nested record that fails (themeProps falls back to its default
    // instead). A WebDAV target whose password cannot be opened reads as none.
    static std::unique_ptr<Config> fromJson(const QJsonObject &object);
    // The stored form; "isAccessControl" is always written false, the WebDAV password sealed.
    [[nodiscard]] JsonValue toJson() const { return records::toJson(m_data); }
    // "Config{_appSetting: ..., _profiles: [...], ...}" with the WebDAV password masked.
    [[nodiscard]] QString toText() const;

    [[nodiscard]] const ConfigData &data() const { return m_data; }
    [[nodiscard]] const AppSetting &appSetting() const { return m_data.appSetting; }
    [[nodiscard]] const QList<Profile> &profiles() const { return *m_data.profiles; }
    [[nodiscard]] const ProfileList &profileList() const { return m_data.profiles; }
    [[nodiscard]] const std::optional<QString> &currentProfileId() const
    {
        return m_data.currentProfileId;
    }
    [[nodiscard]] bool isAccessControl() const { return m_data.isAccessControl; }
    [[nodiscard]] const AccessControl &accessControl() const { return m_data.accessControl; }
    [[nodiscard]] const std::optional<DAV> &dav() const { return m_data.dav; }
    [[nodiscard]] const WindowProps &windowProps() const { return m_data.windowProps; }
    [[nodiscard]] const ThemeProps &themeProps() const { return m_data.themeProps; }
    [[nodiscard]] const VpnProps &vpnProps() const { return m_data.vpnProps; }
    [[nodiscard]] const NetworkProps &networkProps() const { return m_data.networkProps; }
    [[nodiscard]] bool overrideDns() const { return m_data.overrideDns; }
    [[nodiscard]] const QList<HotKeyAction> &hotKeyActions() const { return *m_data.hotKeyActions; }
    [[nodiscard]] const HotKeyActionList &hotKeyActionList() const { return m_data.hotKeyActions; }
    [[nodiscard]] const ProxiesStyle &proxiesStyle() const { return m_data.proxiesStyle; }

    void setAppSetting(const AppSetting &value);
    // Compared by identity: the list object that the field holds changes nothing, any other
    // list is a change whatever its elements. No list (null) sets a new empty one.
    void setProfiles(const ProfileList &value);
    // A new list object, so this always notifies.
    void setProfiles(QList<Profile> value);
    void setCurrentProfileId(const std::optional<QString> &value);
    void setIsAccessControl(bool value);
    void setAccessControl(const AccessControl &value);
    void setDav(const std::optional<DAV> &value);
    void setWindowProps(const WindowProps &value);
    void setThemeProps(const ThemeProps &value);
    void setVpnProps(const VpnProps &value);
    void setNetworkProps(const NetworkProps &value);
    void setOverrideDns(bool value);
    // Compared by identity, as setProfiles.
    void setHotKeyActions(const HotKeyActionList &value);
    void setHotKeyActions(QList<HotKeyAction> value);
    // Style equality, which covers the icon map's keys and values in any order.
    void setProxiesStyle(const ProxiesStyle &value);

    // Sets every field through its setter.
    void assign(const ConfigData &data);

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
    // with isUpdating false, in a new list. Does not notify.
    void putProfile(const Profile &profile);
    // putProfile, then notifies, always.
    void setProfile(const Profile &profile);
    // The label under which a profile with `id` may be stored: `label` itself (absent stays
    // absent) unless another profile already shows that text, then the next free "label(n)".
    [[nodiscard]] std::optional<QString> uniqueLabel(const std::optional<QString> &label,
                                                     const QString &id) const;

signals:
    void changed();

private:
    template <class T> void update(T ConfigData::*member, const T &value);

    ConfigData m_data;
};

// The identity hash of the holder.
size_t qHash(const Config &config, size_t seed = 0);

} // namespace talv
