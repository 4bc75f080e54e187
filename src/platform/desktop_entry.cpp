#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talv {

std::optional<QString> DesktopEntry::execArgument(const QString &program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
        // Inside the quotes these four are escaped for the Exec line; '%' starts a field code.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The value of a key is a string, whose own escape doubles each backslash.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

std::optional<QString> DesktopEntry::value(const QString &text, const QString &key)
{
    bool mainGroup = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!mainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != key)
            continue;
        return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

bool DesktopEntry::write(const QString &file, const QString &text, QString *error, Flush flush)
{
    const QByteArray bytes = text.toUtf8();
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() &&
        current.readAll() == bytes)
        return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of ") + file;
        return false;
    }
    if (flush == Flush::toDisk) {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit()) {
            if (error)
                *error = out.errorString();
            return false;
        }
        return true;
    }
    // Written whole beside the entry, then put in its place in one step; readers see the old
    // entry or the new one, never a part.
    QTemporaryFile out(file + QStringLiteral(".XXXXXX"));
    if (!out.open() || out.write(bytes) != bytes.size() || !out.flush() ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    if (std::rename(QFile::encodeName(out.fileName()).constData(),
                    QFile::encodeName(file).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot replace ") + file + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

} // namespace talv
