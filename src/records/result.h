#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace talv {

// A value or an error text.
template <class T> class Result final
{
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Result failure(QString error)
    {
        return Result(std::in_place_index<1>, std::move(error));
    }

    [[nodiscard]] bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T &value() const & { return std::get<0>(m_data); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_data)); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }
    [[nodiscard]] QString error() const { return ok() ? QString() : std::get<1>(m_data); }

private:
    template <size_t I, class A>
    Result(std::in_place_index_t<I> tag, A &&arg) : m_data(tag, std::forward<A>(arg))
    {
    }
    std::variant<T, QString> m_data;
};

} // namespace talv
