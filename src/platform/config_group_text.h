#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The text of a desktop configuration file in its INI form ("[Group]" headers, "key=value" lines,
// "#" comments), edited one group at a time: every line of other groups, and every other line of
// the group itself, stays exactly as it was.
//
// A group may appear more than once in a file; the last line of a key counts, as the desktop
// reads it.
class ConfigGroupText final
{
public:
    ConfigGroupText(const QString &text, QString group);

    [[nodiscard]] bool hasGroup() const;
    // The whole line of `key` in the group as written; none when the group has no such key.
    [[nodiscard]] std::optional<QString> line(const QString &key) const;
    // The value of `key` with its escapes resolved; none when the group has no such key.
    [[nodiscard]] std::optional<QString> value(const QString &key) const;

    // Sets `key` to `value` (escaped as the desktop writes values).
    void setValue(const QString &key, const QString &value);
    // Puts `line` in place of the key's line, or at the end of the group when the key is absent
    // (creating the group at the end of the text when needed); earlier lines of the key go. None
    // removes every line of the key. `line` must be one line that sets `key`.
    void setLine(const QString &key, const std::optional<QString> &line);
    // Removes the group where it holds nothing but blank lines.
    void removeGroupIfEmpty();

    [[nodiscard]] QString text() const;

    // `value` as the desktop writes it: backslash, line breaks, tabs and other control characters
    // escaped, and a blank at either end written as "\s", so the value stays on its line.
    [[nodiscard]] static QString escaped(const QString &value);
    // Whether `line` is a single line that sets `key`.
    [[nodiscard]] static bool isLineOf(const QString &line, const QString &key);

private:
    struct Span
    {
        qsizetype header; // index of the "[Group]" line
        qsizetype end;    // one past the group's last line
    };
    [[nodiscard]] QList<Span> spans() const;
    [[nodiscard]] static std::optional<QString> keyOf(const QString &line);

    QStringList m_lines;
    QString m_group;
    bool m_endsWithNewline = true;
};

} // namespace talv
