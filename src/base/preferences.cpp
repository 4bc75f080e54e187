#include "base/preferences.h"
#include "base/log_category.h"

#include "platform/atomic_file.h"
#include "platform/secret_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace talv {

Result<Preferences> Preferences::load(const QString &filePath)
{
    Preferences preferences(filePath);
    QFile file(filePath);
    if (!file.exists())
        return preferences;
    if (!file.open(QIODevice::ReadOnly))
        return Result<Preferences>::failure(
            QStringLiteral("the preferences file cannot be read: ") + file.errorString());

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Result<Preferences>::failure(
            QStringLiteral("the preferences file is not a JSON object"));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->isString())
            return Result<Preferences>::failure(
                QStringLiteral("the preferences file holds a value that is not a text: ") +
                it.key());
        preferences.m_values.insert(it.key(), it->toString());
    }
    return preferences;
}

std::optional<QString> Preferences::value(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

bool Preferences::setValue(const QString &key, const QString &value)
{
    if (SecretStore::isSecretEntry(key)) {
        qCWarning(baseLog).noquote() << "[Preferences] refused to store the secret entry" << key;
        return false;
    }
    // A value the key holds already is not written again (sign-out states are stored at every
    // start, and each write is flushed to the disk).
    const auto stored = m_values.constFind(key);
    if (stored != m_values.constEnd() && *stored == value)
        return true;
    QMap<QString, QString> changed = m_values;
    changed.insert(key, value);
    if (!save(changed))
        return false;
    m_values = std::move(changed);
    return true;
}

bool Preferences::remove(const QString &key)
{
    if (!m_values.contains(key))
        return true;
    QMap<QString, QString> changed = m_values;
    changed.remove(key);
    if (!save(changed))
        return false;
    m_values = std::move(changed);
    return true;
}

bool Preferences::save(const QMap<QString, QString> &values) const
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), *it);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // The new content replaces the file whole; when any part of the write fails the old file
    // stays as it was.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const Result<> written = AtomicFile::write(m_filePath, bytes);
    if (!written) {
        qCWarning(baseLog).noquote() << "[Preferences]" << written.error().message;
        return false;
    }
    return true;
}

} // namespace talv
