#include "base/preferences_store.h"
#include "base/log_category.h"

#include "base/app_path.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/json_codec.h"
#include "records/record_error.h"
#include "records/service_slot.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talv {

namespace {

// The stored text as a JSON object; none (and a log line without the text) when it is not one.
std::optional<QJsonObject> objectOf(const QString &text, const char *key)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(baseLog).noquote()
            << "[Preferences]" << key << "is not a JSON object; using the defaults";
        return std::nullopt;
    }
    return document.object();
}

// The stored client configuration with every profile address and the WebDAV password replaced
// by the mask: what may be printed.
QJsonObject maskedConfig(QJsonObject config)
{
    const QString mask = textMask();
    QJsonValue profiles = config.value(QLatin1String("profiles"));
    if (profiles.isArray()) {
        QJsonArray masked;
        for (QJsonValue profile : profiles.toArray()) {
            if (profile.isObject()) {
                QJsonObject object = profile.toObject();
                if (object.contains(QLatin1String("url")))
                    object.insert(QLatin1String("url"), mask);
                profile = object;
            }
            masked.append(profile);
        }
        config.insert(QLatin1String("profiles"), masked);
    }
    QJsonValue dav = config.value(QLatin1String("dav"));
    if (dav.isObject()) {
        QJsonObject object = dav.toObject();
        if (object.contains(QLatin1String("password")))
            object.insert(QLatin1String("password"), mask);
        config.insert(QLatin1String("dav"), object);
    }
    return config;
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    return ServiceSlot<PreferencesStore>::get("PreferencesStore");
}

PreferencesStore::PreferencesStore() = default;

PreferencesStore::PreferencesStore(const QString &filePath) : m_loaded(load(filePath)) {}

PreferencesStore::~PreferencesStore() = default;

PreferencesStore::Loaded PreferencesStore::load(const QString &filePath)
{
    Loaded loaded;
    Result<Preferences> preferences = Preferences::load(filePath);
    if (preferences) {
        loaded.preferences.emplace(std::move(preferences).value());
    } else {
        loaded.error = preferences.error().message;
        qCWarning(baseLog).noquote() << "[Preferences] not loaded:" << loaded.error;
    }
    return loaded;
}

PreferencesStore::Loaded &PreferencesStore::loaded() const
{
    if (!m_loaded) {
        try {
            m_loaded = load(AppPath::preferencesFile());
        } catch (const PathError &error) {
            m_loaded.emplace();
            m_loaded->error = QString::fromUtf8(error.what());
            qCWarning(baseLog).noquote() << "[Preferences] not loaded:" << m_loaded->error;
        }
    }
    return *m_loaded;
}

std::optional<QString> PreferencesStore::storedText(const char *key) const
{
    const std::optional<Preferences> &preferences = loaded().preferences;
    if (!preferences)
        return std::nullopt;
    return preferences->value(QLatin1String(key));
}

std::unique_ptr<ClashConfig> PreferencesStore::loadClashConfig() const
{
    const std::optional<QString> text = storedText(clashConfigKey);
    if (!text)
        return nullptr;
    const std::optional<QJsonObject> object = objectOf(*text, clashConfigKey);
    if (!object)
        return nullptr;
    try {
        return ClashConfig::fromJson(*object);
    } catch (const RecordError &error) {
        qCWarning(baseLog).noquote() << "[Preferences]" << clashConfigKey
                                     << "unreadable, using the defaults:" << error.message();
        return nullptr;
    }
}

std::unique_ptr<Config> PreferencesStore::loadConfig(QObject *parent) const
{
    const std::optional<QString> text = storedText(configKey);
    if (!text) {
        qCDebug(baseLog).noquote() << "configString----------------null";
        return nullptr;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // Nothing of an unreadable text is printed: it may hold an address in clear.
        qCDebug(baseLog).noquote() << QStringLiteral("configString----------------") + textMask();
        qCWarning(baseLog).noquote() << "[Preferences]" << configKey << "is not a JSON object";
        return nullptr;
    }
    const QJsonObject masked = maskedConfig(document.object());
    qCDebug(baseLog).noquote() << QStringLiteral("configString----------------") +
                                      QString::fromUtf8(
                                          QJsonDocument(masked).toJson(QJsonDocument::Compact));
    qCDebug(baseLog).noquote() << QStringLiteral("configMap----------------") +
                                      JsonValue::fromQt(masked).toDisplayText();
    try {
        std::unique_ptr<Config> config = Config::fromJson(document.object());
        if (parent)
            config->setParent(parent);
        return config;
    } catch (const RecordError &error) {
        qCWarning(baseLog).noquote()
            << "[Preferences]" << configKey << "unreadable:" << error.message();
        return nullptr;
    }
}

void PreferencesStore::resetForTesting()
{
    if (PreferencesStore *store = ServiceSlot<PreferencesStore>::current())
        store->m_loaded.reset();
}

} // namespace talv
