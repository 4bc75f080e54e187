#include "records/config.h"

#include "records/app_utils.h"

#include <QDebug>

namespace talv {

namespace {

// The value under `key` when it is present and not null; a value of another JSON kind than
// `T` reads from fails the whole reading.
template<class T>
std::optional<T> readKey(const QJsonObject &object, const char *key)
{
    const QJsonValue json = object.value(QLatin1String(key));
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    try {
        return JsonCodec<T>::read(json, 0);
    } catch (const RecordError &error) {
        throw error.within(QStringLiteral("Config.") + QLatin1String(key));
    }
}

// The object under `key`; nullopt when missing or null, a failure for any other kind of value.
std::optional<QJsonObject> readObject(const QJsonObject &object, const char *key)
{
    const QJsonValue json = object.value(QLatin1String(key));
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    if (!json.isObject())
        throw RecordError(RecordError::Kind::WrongType,
                          QStringLiteral("expected an object, got ") + codec_detail::kindOf(json),
                          QStringLiteral("Config.") + QLatin1String(key));
    return json.toObject();
}

template<class T>
void appendLabelled(QString &out, const char *name, const T &value)
{
    out += QLatin1String(", _") + QLatin1String(name) + QLatin1String(": ");
    JsonCodec<T>::text(out, value);
}

} // namespace

Config::Config(QObject *parent) : QObject(parent) {}

template<class T>
void Config::assignIfDifferent(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

std::unique_ptr<Config> Config::fromJson(const QJsonObject &object, QObject *parent)
{
    const QJsonValue rawAccessControl = object.value(QLatin1String("accessControl"));
    qDebug().noquote() << QStringLiteral("accessControl----------------------")
                              + JsonValue::fromQt(rawAccessControl).toDisplayText();

    auto config = std::make_unique<Config>(parent);

    AppSetting appSetting = readKey<AppSetting>(object, "appSetting").value_or(defaultAppSetting());
    appSetting.isAnimateToPage = false;
    config->setAppSetting(appSetting);
    config->setProfiles(readKey<QList<Profile>>(object, "profiles").value_or(QList<Profile>()));
    config->setCurrentProfileId(readKey<QString>(object, "currentProfileId"));
    config->setIsAccessControl(readKey<bool>(object, "isAccessControl").value_or(false));

    const std::optional<AccessControl> accessControl = readKey<AccessControl>(object, "accessControl");
    if (!accessControl)
        throw RecordError(RecordError::Kind::MissingKey,
                          QStringLiteral("missing required key \"accessControl\""),
                          QStringLiteral("Config.accessControl"));
    config->setAccessControl(*accessControl);

    if (const std::optional<QJsonObject> dav = readObject(object, "dav")) {
        try {
            config->setDav(DAV::readStored(*dav));
        } catch (const RecordError &error) {
            throw error.within(QStringLiteral("Config.dav"));
        }
    }

    config->setWindowProps(readKey<WindowProps>(object, "windowProps").value_or(WindowProps()));
    config->setVpnProps(readKey<VpnProps>(object, "vpnProps").value_or(VpnProps()));
    config->setNetworkProps(readKey<NetworkProps>(object, "networkProps").value_or(NetworkProps()));
    config->setOverrideDns(readKey<bool>(object, "overrideDns").value_or(false));
    config->setHotKeyActions(
        readKey<QList<HotKeyAction>>(object, "hotKeyActions").value_or(QList<HotKeyAction>()));
    config->setProxiesStyle(readKey<ProxiesStyle>(object, "proxiesStyle").value_or(ProxiesStyle()));

    // The theme is the one setting whose unreadable object falls back to the default.
    ThemeProps themeProps = defaultThemeProps();
    if (const std::optional<QJsonObject> theme = readObject(object, "themeProps")) {
        try {
            themeProps = ThemeProps::fromJson(*theme);
        } catch (const RecordError &error) {
            qDebug().noquote() << "[Config] themeProps unreadable, using the default:" << error.message();
        }
    }
    config->setThemeProps(themeProps);
    return config;
}

JsonValue Config::toJson() const
{
    JsonObjectBuilder builder;
    builder.add("appSetting", JsonCodec<AppSetting>::write(m_appSetting))
        .add("profiles", JsonCodec<QList<Profile>>::write(m_profiles))
        .add("currentProfileId", JsonCodec<std::optional<QString>>::write(m_currentProfileId))
        .add("isAccessControl", JsonValue(false))
        .add("accessControl", JsonCodec<AccessControl>::write(m_accessControl))
        .add("dav", JsonCodec<std::optional<DAV>>::write(m_dav))
        .add("windowProps", JsonCodec<WindowProps>::write(m_windowProps))
        .add("vpnProps", JsonCodec<VpnProps>::write(m_vpnProps))
        .add("networkProps", JsonCodec<NetworkProps>::write(m_networkProps))
        .add("overrideDns", JsonValue(m_overrideDns))
        .add("hotKeyActions", JsonCodec<QList<HotKeyAction>>::write(m_hotKeyActions))
        .add("proxiesStyle", JsonCodec<ProxiesStyle>::write(m_proxiesStyle))
        .add("themeProps", JsonCodec<ThemeProps>::write(m_themeProps));
    return builder.build();
}

QString Config::toText() const
{
    QString out = QStringLiteral("Config{_appSetting: ");
    JsonCodec<AppSetting>::text(out, m_appSetting);
    appendLabelled(out, "profiles", m_profiles);
    appendLabelled(out, "currentProfileId", m_currentProfileId);
    appendLabelled(out, "isAccessControl", m_isAccessControl);
    appendLabelled(out, "accessControl", m_accessControl);
    appendLabelled(out, "dav", m_dav);
    appendLabelled(out, "windowProps", m_windowProps);
    appendLabelled(out, "themeProps", m_themeProps);
    appendLabelled(out, "vpnProps", m_vpnProps);
    appendLabelled(out, "networkProps", m_networkProps);
    appendLabelled(out, "overrideDns", m_overrideDns);
    appendLabelled(out, "hotKeyActions", m_hotKeyActions);
    appendLabelled(out, "proxiesStyle", m_proxiesStyle);
    out += QLatin1Char('}');
    return out;
}

void Config::setAppSetting(const AppSetting &value)
{
    assignIfDifferent(m_appSetting, value);
}

void Config::setProfiles(const QList<Profile> &value)
{
    if (m_profiles.isSharedWith(value))
        return;
    m_profiles = value;
    Q_EMIT changed();
}

void Config::setCurrentProfileId(const std::optional<QString> &value)
{
    assignIfDifferent(m_currentProfileId, value);
}

void Config::setIsAccessControl(bool value)
{
    assignIfDifferent(m_isAccessControl, value);
}

void Config::setAccessControl(const AccessControl &value)
{
    assignIfDifferent(m_accessControl, value);
}

void Config::setDav(const std::optional<DAV> &value)
{
    assignIfDifferent(m_dav, value);
}

void Config::setWindowProps(const WindowProps &value)
{
    assignIfDifferent(m_windowProps, value);
}

void Config::setThemeProps(const ThemeProps &value)
{
    assignIfDifferent(m_themeProps, value);
}

void Config::setVpnProps(const VpnProps &value)
{
    assignIfDifferent(m_vpnProps, value);
}

void Config::setNetworkProps(const NetworkProps &value)
{
    assignIfDifferent(m_networkProps, value);
}

void Config::setOverrideDns(bool value)
{
    assignIfDifferent(m_overrideDns, value);
}

void Config::setHotKeyActions(const QList<HotKeyAction> &value)
{
    if (m_hotKeyActions.isSharedWith(value))
        return;
    m_hotKeyActions = value;
    Q_EMIT changed();
}

void Config::setProxiesStyle(const ProxiesStyle &value)
{
    // Style equality covers the icon map, keys and values, in any order.
    assignIfDifferent(m_proxiesStyle, value);
}

std::optional<Profile> Config::currentProfile() const
{
    return getProfile(m_currentProfileId);
}

std::optional<Profile> Config::getProfile(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Profile &profile : m_profiles) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}

std::optional<Profile> Config::getCurrentProfile() const
{
    return getProfile(m_currentProfileId);
}

OrderedMap<QString, QString> Config::currentSelectedMap() const
{
    const std::optional<Profile> current = currentProfile();
    return current ? current->selectedMap : OrderedMap<QString, QString>();
}

void Config::updateCurrentGroupName(const QString &name)
{
    const std::optional<Profile> current = currentProfile();
    if (!current || current->currentGroupName == name)
        return;
    Profile updated = *current;
    updated.currentGroupName = name;
    putProfile(updated);
    Q_EMIT changed();
}

void Config::putProfile(const Profile &profile)
{
    QList<Profile> profiles = m_profiles;
    profiles.detach();
    Profile stored = profile;
    stored.label = uniqueLabel(profile.label, profile.id);
    stored.isUpdating = false;
    const auto existing = std::find_if(profiles.begin(), profiles.end(),
                                       [&](const Profile &p) { return p.id == profile.id; });
    if (existing != profiles.end())
        *existing = std::move(stored);
    else
        profiles.append(std::move(stored));
    m_profiles = std::move(profiles);
}

void Config::setProfile(const Profile &profile)
{
    putProfile(profile);
    Q_EMIT changed();
}

std::optional<QString> Config::uniqueLabel(const std::optional<QString> &label, const QString &id) const
{
    std::optional<QString> current = label;
    for (;;) {
        const QString candidate = current.value_or(id);
        const bool taken = std::any_of(m_profiles.cbegin(), m_profiles.cend(), [&](const Profile &p) {
            return p.label == candidate && p.id != id;
        });
        if (!taken)
            return current;
        current = AppUtils::nextLabel(candidate);
    }
}

} // namespace talv
