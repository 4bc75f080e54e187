/*
 * Holds the application's configuration in one ConfigData and signals when it changes. Whole
 * fields go through update(); single profiles go through putProfile(), which stores silently and
 * leaves the one signal to its caller. The stored profile list is not edited in place: a changed
 * copy replaces it, so a list object obtained earlier keeps its content. The current profile is
 * looked up by id on each call.
 */
#include "records/config.h"
#include "records/log_category.h"

#include "records/app_utils.h"

#include <QDebug>

namespace talv {

Config::Config(QObject *parent) : QObject(parent) {}

Config::~Config() = default;

std::unique_ptr<Config> Config::fromJson(const QJsonObject &object)
{
    // Logged before the read, so the entry appears even when the read then fails; the text is
    // built only while the category has debug output enabled.
    qCDebug(recordsLog).noquote()
        << QStringLiteral("accessControl----------------------") +
               JsonValue::fromQt(object.value(QLatin1String("accessControl"))).toDisplayText();
    const ConfigData data = records::fromJson<ConfigData>(object);
    auto config = std::make_unique<Config>();
    config->assign(data);
    return config;
}

QString Config::toText() const
{
    QString out;
    records::appendHolderText(out, m_data);
    return out;
}

template <class T> void Config::update(T ConfigData::*member, const T &value)
{
    if (m_data.*member == value)
        return;
    m_data.*member = value;
    emit changed();
}

void Config::setAppSetting(const AppSetting &value)
{
    update(&ConfigData::appSetting, value);
}
// Takes the list as given; making labels unique and clearing isUpdating is done in putProfile.
void Config::setProfiles(const ProfileList &value)
{
    // shared_ptr equality is identity, which is the rule for this field. No list is a new empty
    // one: the field always holds a list.
    update(&ConfigData::profiles, value ? value : std::make_shared<const QList<Profile>>());
}
void Config::setProfiles(QList<Profile> value)
{
    setProfiles(std::make_shared<const QList<Profile>>(std::move(value)));
}
void Config::setCurrentProfileId(const std::optional<QString> &value)
{
    update(&ConfigData::currentProfileId, value);
}
void Config::setIsAccessControl(bool value)
{
    update(&ConfigData::isAccessControl, value);
}
void Config::setAccessControl(const AccessControl &value)
{
    update(&ConfigData::accessControl, value);
}
void Config::setDav(const std::optional<DAV> &value)
{
    update(&ConfigData::dav, value);
}
void Config::setWindowProps(const WindowProps &value)
{
    update(&ConfigData::windowProps, value);
}
void Config::setThemeProps(const ThemeProps &value)
{
    update(&ConfigData::themeProps, value);
}
void Config::setVpnProps(const VpnProps &value)
{
    update(&ConfigData::vpnProps, value);
}
void Config::setNetworkProps(const NetworkProps &value)
{
    update(&ConfigData::networkProps, value);
}
void Config::setOverrideDns(bool value)
{
    update(&ConfigData::overrideDns, value);
}
void Config::setHotKeyActions(const HotKeyActionList &value)
{
    // As setProfiles: no list is a new empty one.
    update(&ConfigData::hotKeyActions,
           value ? value : std::make_shared<const QList<HotKeyAction>>());
}
void Config::setHotKeyActions(QList<HotKeyAction> value)
{
    setHotKeyActions(std::make_shared<const QList<HotKeyAction>>(std::move(value)));
}
void Config::setProxiesStyle(const ProxiesStyle &value)
{
    update(&ConfigData::proxiesStyle, value);
}

// Profiles go in before the current id, so a slot that runs on the signal for the id can already
// look that profile up. On the signal for the profiles the old id is still set.
void Config::assign(const ConfigData &data)
{
    setAppSetting(data.appSetting);
    setProfiles(data.profiles);
    setCurrentProfileId(data.currentProfileId);
    setIsAccessControl(data.isAccessControl);
    setAccessControl(data.accessControl);
    setDav(data.dav);
    setWindowProps(data.windowProps);
    setVpnProps(data.vpnProps);
    setNetworkProps(data.networkProps);
    setOverrideDns(data.overrideDns);
    setHotKeyActions(data.hotKeyActions);
    setProxiesStyle(data.proxiesStyle);
    setThemeProps(data.themeProps);
}

std::optional<Profile> Config::currentProfile() const
{
    return getProfile(m_data.currentProfileId);
}

// With two profiles of the same id the first wins, which is also the one that putProfile replaces.
// The result is a copy, so editing it does not change the configuration.
std::optional<Profile> Config::getProfile(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Profile &profile : profiles()) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}

std::optional<Profile> Config::getCurrentProfile() const
{
    return getProfile(m_data.currentProfileId);
}

OrderedMap<QString, QString> Config::currentSelectedMap() const
{
    const std::optional<Profile> current = currentProfile();
    return current ? current->selectedMap : OrderedMap<QString, QString>();
}

void Config::updateCurrentGroupName(const QString &name)
{
    // The comparison below is needed because putProfile builds a new list even for equal values,
    // so each call would signal.
    const std::optional<Profile> current = currentProfile();
    if (!current || current->currentGroupName == name)
        return;
    Profile updated = *current;
    updated.currentGroupName = name;
    putProfile(updated);
    emit changed();
}

void Config::putProfile(const Profile &profile)
{
    QList<Profile> list = profiles();
    Profile stored = profile;
    // Runs against the old list and skips the profile's own entry by id, so saving a profile again
    // does not make its label clash with itself.
    stored.label = uniqueLabel(profile.label, profile.id);
    stored.isUpdating = false;
    const auto existing = std::find_if(list.begin(), list.end(),
                                       [&](const Profile &p) { return p.id == profile.id; });
    if (existing != list.end())
        *existing = std::move(stored);
    else
        list.append(std::move(stored));
    // Set directly and not through update(), which would emit here and then the caller would emit
    // again.
    m_data.profiles = std::make_shared<const QList<Profile>>(std::move(list));
}

void Config::setProfile(const Profile &profile)
{
    putProfile(profile);
    emit changed();
}

// Counts up until no other profile has the label: with x and x(1) taken, x becomes x(2). For a
// missing label the id is tested, and the label stays missing while that is free; if the id is 7
// and another profile is labelled 7, the result is 7(1).
std::optional<QString> Config::uniqueLabel(const std::optional<QString> &label,
                                           const QString &id) const
{
    std::optional<QString> current = label;
    for (;;) {
        const QString candidate = current.value_or(id);
        // A profile without a label never matches, even when its id equals the candidate.
        const bool taken =
            std::any_of(profiles().cbegin(), profiles().cend(),
                        [&](const Profile &p) { return p.label == candidate && p.id != id; });
        if (!taken)
            return current;
        current = AppUtils::nextLabel(candidate);
    }
}

// Hashes the address, so editing the configuration leaves its hash as it was.
size_t qHash(const Config &config, size_t seed)
{
    return hashCombine(seed, std::hash<const void *>()(&config));
}

} // namespace talv
