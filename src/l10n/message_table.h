#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <span>

namespace talv {

// One language's messages: a fixed text per message key. Both tables hold the same keys; no
// message takes arguments.
class MessageTable
{
public:
    struct Entry
    {
        const char *key;
        const char *text; // UTF-8
    };

    virtual ~MessageTable() = default;

    [[nodiscard]] virtual QString localeName() const = 0;
    // The text of `key`; none when the table has no such key.
    [[nodiscard]] std::optional<QString> lookup(const QString &key) const;
    // The keys in table order (ascending character codes).
    [[nodiscard]] QStringList keys() const { return m_messages.keys(); }

protected:
    explicit MessageTable(std::span<const Entry> entries);

private:
    QMap<QString, QString> m_messages;
};

} // namespace talv
