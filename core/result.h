#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace talvcore {

// The outcome of an operation: a value, or the text of the error that ended it. `Result<>`
// yields no value.
template <class T = void> class Result final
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
    [[nodiscard]] T &value() & { return std::get<0>(m_data); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_data)); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] T &operator*() & { return value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }
    // The error; empty when ok().
    [[nodiscard]] QString error() const { return ok() ? QString() : std::get<1>(m_data); }

private:
    Result(std::in_place_index_t<1> index, QString error) : m_data(index, std::move(error)) {}

    std::variant<T, QString> m_data;
};

template <> class Result<void> final
{
public:
    Result() = default;
    static Result failure(QString error)
    {
        Result result;
        result.m_error = std::move(error);
        result.m_ok = false;
        return result;
    }

    [[nodiscard]] bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    QString m_error;
    bool m_ok = true;
};

} // namespace talvcore
