#pragma once

#include "records/result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The persistent store of short texts by key: one JSON object of text values in one file.
// Every change is written through at once and atomically (a new file replaces the old one only
// once it is complete on disk), so a crash or a full disk never leaves a torn or empty file: the
// file holds either the old or the new content.
class Preferences final
{
public:
    // Reads the store from `filePath`. A missing file is an empty store; a file that cannot be
    // read, or holds anything but one JSON object of texts (an empty file included), is a
    // failure: that file is left as it is, never overwritten by a fresh store.
    [[nodiscard]] static Result<Preferences> load(const QString &filePath);

    [[nodiscard]] std::optional<QString> value(const QString &key) const;
    [[nodiscard]] QStringList keys() const { return m_values.keys(); }
    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    // Stores `value` under `key` and writes the file. False, with the store and the file
    // unchanged, when the file cannot be written or `key` names a secret (secrets belong to the
    // secret store, never to this file).
    bool setValue(const QString &key, const QString &value);
    // Removes `key` and writes the file; false, with nothing changed, when the write fails.
    bool remove(const QString &key);

private:
    explicit Preferences(QString filePath) : m_filePath(std::move(filePath)) {}
    bool save(const QMap<QString, QString> &values) const;

    QString m_filePath;
    QMap<QString, QString> m_values;
};

} // namespace talv
