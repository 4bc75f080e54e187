/*
 * Keeps the headers in a flat list and finds them by a linear scan. Building from a list and
 * merging both go through set(), so a name that repeats there ends up once, with its last value.
 * append() is the one way in that lets a name occur twice.
 */
#include "service_api/http_headers.h"

namespace talv {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    bool placed = false;
    // The index moves on only when nothing was removed, because removeAt() shifts the next entry
    // into slot i. Setting "a" on A, B, a overwrites slot 0, keeps B and removes slot 2.
    for (qsizetype i = 0; i < m_entries.size();) {
        if (sameName(m_entries[i].first, name)) {
            if (!placed) {
                m_entries[i] = Entry(name, value);
                placed = true;
                ++i;
            } else {
                m_entries.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    if (!placed)
        m_entries.append(Entry(name, value));
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_entries.removeIf([&](const Entry &entry) { return sameName(entry.first, name); });
}

bool HttpHeaders::contains(const QByteArray &name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &entry) { return sameName(entry.first, name); });
}

QByteArray HttpHeaders::value(const QByteArray &name) const
{
    for (const Entry &entry : m_entries) {
        if (sameName(entry.first, name))
            return entry.second;
    }
    // An absent header and one with an empty value look alike here; contains() tells them apart.
    return {};
}

QList<QByteArray> HttpHeaders::values(const QByteArray &name) const
{
    QList<QByteArray> found;
    for (const Entry &entry : m_entries) {
        if (sameName(entry.first, name))
            found.append(entry.second);
    }
    return found;
}

void HttpHeaders::append(const QByteArray &name, const QByteArray &value)
{
    m_entries.append(Entry(name, value));
}

void HttpHeaders::merge(const HttpHeaders &other)
{
    for (const Entry &entry : other.m_entries)
        set(entry.first, entry.second);
}

} // namespace talv
