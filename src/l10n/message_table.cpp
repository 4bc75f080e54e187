/*
 * Copies key and text pairs into a sorted map at construction and answers lookups from it; a
 * repeated key keeps its last text.
 */
#include "l10n/message_table.h"

namespace talv {

MessageTable::MessageTable(std::span<const Entry> entries)
{
    for (const Entry &entry : entries)
        m_messages.insert(QString::fromLatin1(entry.key), QString::fromUtf8(entry.text));
}

std::optional<QString> MessageTable::lookup(const QString &key) const
{
    const auto it = m_messages.constFind(key);
    if (it == m_messages.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace talv
