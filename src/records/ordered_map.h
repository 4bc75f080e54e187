#pragma once

#include "records/hash_util.h"

#include <QHash>
#include <QSet>

#include <initializer_list>
#include <utility>
#include <vector>

namespace talv {

// A map that keeps its keys in insertion order. Equality and hash ignore that order: two maps
// are equal when they hold the same keys with equal values.
template <class K, class V> class OrderedMap final
{
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const Entry &entry : entries)
            insert(entry.first, entry.second);
    }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_entries.size()); }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty(); }
    [[nodiscard]] bool contains(const K &key) const { return m_index.contains(key); }

    [[nodiscard]] const V *find(const K &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[*it].second;
    }
    [[nodiscard]] V value(const K &key, const V &fallback = V()) const
    {
        const V *found = find(key);
        return found ? *found : fallback;
    }

    // Replaces the value of an existing key in place, else appends the key.
    void insert(const K &key, V value)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) {
            m_entries[*it].second = std::move(value);
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    bool remove(const K &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return false;
        m_entries.erase(m_entries.begin() + qsizetype(*it));
        m_index.clear();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, i);
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    [[nodiscard]] const_iterator begin() const { return m_entries.cbegin(); }
    [[nodiscard]] const_iterator end() const { return m_entries.cend(); }
    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b)
    {
        if (a.m_entries.size() != b.m_entries.size())
            return false;
        for (const Entry &entry : a.m_entries) {
            const V *other = b.find(entry.first);
            if (!other || !(*other == entry.second))
                return false;
        }
        return true;
    }

private:
    std::vector<Entry> m_entries;
    QHash<K, size_t> m_index;
};

// A set that keeps its elements in insertion order; equality and hash ignore that order.
template <class T> class OrderedSet final
{
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> elements)
    {
        for (const T &element : elements)
            insert(element);
    }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_elements.size()); }
    [[nodiscard]] bool isEmpty() const { return m_elements.empty(); }
    [[nodiscard]] bool contains(const T &element) const { return m_index.contains(element); }

    // False when the element was already there.
    bool insert(const T &element)
    {
        if (m_index.contains(element))
            return false;
        m_index.insert(element);
        m_elements.push_back(element);
        return true;
    }

    bool remove(const T &element)
    {
        if (!m_index.remove(element))
            return false;
        std::erase(m_elements, element);
        return true;
    }

    [[nodiscard]] const_iterator begin() const { return m_elements.cbegin(); }
    [[nodiscard]] const_iterator end() const { return m_elements.cend(); }

    friend bool operator==(const OrderedSet &a, const OrderedSet &b)
    {
        return a.m_index == b.m_index;
    }

private:
    std::vector<T> m_elements;
    QSet<T> m_index;
};

} // namespace talv
