#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The desktop entry files of the freedesktop menus (autostart entries, URL handlers): the
// quoting of a program path on the Exec line and the reading of single keys.
class DesktopEntry final
{
public:
    // The program path as one quoted argument of an Exec line; none when the path cannot be put
    // on one line (it holds a line break or another control character).
    [[nodiscard]] static std::optional<QString> execArgument(const QString &program);
    // The value of `key` in the main group of the file's `text` as written (escapes kept); none
    // when the key is absent.
    [[nodiscard]] static std::optional<QString> value(const QString &text, const QString &key);
    // Whether a written entry is flushed to the disk before it replaces the old one; an entry
    // that is written again at every start need not be (a write lost to a crash is made good
    // at the next start), and the flush can hold up a start for long on a busy disk.
    enum class Flush { toDisk, no };
    // Writes `text` to `file` through a temporary file, creating the folder; a file that holds
    // `text` already is left untouched. False with a reason.
    static bool write(const QString &file, const QString &text, QString *error,
                      Flush flush = Flush::toDisk);
};

} // namespace talv
