#pragma once

#include "records/error.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace talv {

// The outcome of an operation: a value, or the error that ended it. `Result<>` yields no value.
// An `E` other than `Error` is for a layer whose failures carry more than a code and a message.
// A result is never dropped unread: a caller that means to ignore a failure says so with (void).
template <class T = void, class E = Error> class [[nodiscard]] Result final
{
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_data(std::in_place_index<1>, std::move(error)) {}
    static Result failure(E error) { return Result(std::move(error)); }
    static Result failure(QString message) requires std::is_same_v<E, Error>
    {
        return Result(Error::withMessage(std::move(message)));
    }

    [[nodiscard]] bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T &value() const & { return std::get<0>(m_data); }
    [[nodiscard]] T &value() & { return std::get<0>(m_data); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_data)); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }
    // The error; an empty one when ok().
    [[nodiscard]] const E &error() const &
    {
        static const E none{};
        return ok() ? none : std::get<1>(m_data);
    }

private:
    std::variant<T, E> m_data;
};

template <class E> class [[nodiscard]] Result<void, E> final
{
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_ok(false) {}
    static Result failure(E error) { return Result(std::move(error)); }
    static Result failure(QString message) requires std::is_same_v<E, Error>
    {
        return Result(Error::withMessage(std::move(message)));
    }

    [[nodiscard]] bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    // The error; an empty one when ok().
    [[nodiscard]] const E &error() const & { return m_error; }

private:
    E m_error{};
    bool m_ok = true;
};

// A success that yields no value.
inline Result<> succeeded()
{
    return {};
}

// A failure with `message` and no code; converts to a failed result of any kind.
inline Error failed(QString message)
{
    return Error::withMessage(std::move(message));
}

} // namespace talv
