#pragma once

#include "platform/atomic_file.h"
#include "records/result.h"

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
    // Writes `text` to `file` whole (AtomicFile, flushed to the disk or not), creating the
    // folder; a file that holds `text` already is left untouched.
    static Result<> write(const QString &file, const QString &text,
                          AtomicFile::Flush flush = AtomicFile::Flush::toDisk);
};

} // namespace talv
