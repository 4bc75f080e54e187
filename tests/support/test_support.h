#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace talv::test {

// Path of a file under the source tree (fixtures).
QString sourcePath(const QString &relative);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes a whole file; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Lines of a text file, without terminators; blank lines dropped.
QList<QByteArray> readLines(const QString &path);

// The requests the stand-in core received ({"method", "data", "default-value", "id"}), in order,
// from its journal (TALV_CORE_JOURNAL).
QList<QJsonObject> coreRequests(const QString &journal);

} // namespace talv::test
