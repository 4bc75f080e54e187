#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace talv {

// HTTP headers in the order they were set; names compare without regard to case.
class HttpHeaders final
{
public:
    using Entry = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces every header of that name by one with this value (kept at the first one's place).
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    [[nodiscard]] bool contains(const QByteArray &name) const;
    // The first value of that name; empty when absent.
    [[nodiscard]] QByteArray value(const QByteArray &name) const;
    // Every value of that name, in order.
    [[nodiscard]] QList<QByteArray> values(const QByteArray &name) const;
    // Adds a header without replacing one of the same name.
    void append(const QByteArray &name, const QByteArray &value);
    // Sets every header of `other` here.
    void merge(const HttpHeaders &other);

    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }
    [[nodiscard]] bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const HttpHeaders &, const HttpHeaders &) = default;

private:
    QList<Entry> m_entries;
};

} // namespace talv
