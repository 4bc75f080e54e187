#include "base/preferences.h"

#include "platform/secret_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
        qWarning().noquote() << "[Preferences] refused to store the secret entry" << key;
        return false;
    }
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

    // The new content goes to a temporary file beside the old one, is flushed to disk and only
    // then renamed over it; a failure on the way drops the temporary file.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "[Preferences] writing" << m_filePath
                             << "failed:" << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace talv
