#pragma once

#include <QByteArray>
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

} // namespace talv::test
