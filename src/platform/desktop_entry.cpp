#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

Result<> DesktopEntry::write(const QString &file, const QString &text, AtomicFile::Flush flush)
{
    const QByteArray bytes = text.toUtf8();
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() &&
        current.readAll() == bytes)
        return succeeded();
    current.close();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return failed(QStringLiteral("cannot create the folder of ") + file);
    return AtomicFile::write(file, bytes, AtomicFile::Access::usual, flush);
}

} // namespace talv
