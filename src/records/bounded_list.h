#pragma once

#include <QList>

namespace talv {

// A list with a capacity: adding to a full list first drops its oldest entry. Entries are kept
// oldest first. Copies share their entries until one of them changes.
template <class T> class BoundedList final
{
public:
    explicit BoundedList(qsizetype maxLength) : m_maxLength(maxLength > 0 ? maxLength : 1) {}

    void add(T entry)
    {
        if (m_items.size() >= m_maxLength)
            m_items.removeFirst();
        m_items.append(std::move(entry));
    }

    [[nodiscard]] qsizetype maxLength() const { return m_maxLength; }
    [[nodiscard]] const QList<T> &items() const { return m_items; }
    [[nodiscard]] qsizetype size() const { return m_items.size(); }
    [[nodiscard]] bool isEmpty() const { return m_items.isEmpty(); }

private:
    qsizetype m_maxLength;
    QList<T> m_items;
};

} // namespace talv
