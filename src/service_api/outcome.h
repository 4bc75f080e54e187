#pragma once

#include "service_api/api_failure.h"

#include <exception>
#include <functional>
#include <utility>
#include <variant>

namespace talv {

// The result of an asynchronous account operation: a value, or the error that ended it. An HTTP
// failure travels as ApiFailureError, so `describeError` gives its coded message.
template <class T> class Outcome final
{
public:
    Outcome(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Outcome failure(std::exception_ptr error)
    {
        return Outcome(std::in_place_index<1>, std::move(error));
    }
    static Outcome failure(const ApiFailure &failure)
    {
        return Outcome::failure(std::make_exception_ptr(ApiFailureError(failure)));
    }
    // Carries the error of another outcome.
    template <class U> static Outcome failureOf(const Outcome<U> &other)
    {
        return Outcome::failure(other.error());
    }

    [[nodiscard]] bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T &value() const & { return std::get<0>(m_data); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_data)); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }
    [[nodiscard]] std::exception_ptr error() const
    {
        return ok() ? std::exception_ptr() : std::get<1>(m_data);
    }
    // True when the error is a failure of the HTTP client (already reported by the API client).
    [[nodiscard]] bool isApiFailure() const
    {
        if (ok())
            return false;
        try {
            std::rethrow_exception(std::get<1>(m_data));
        } catch (const ApiFailureError &) {
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    template <size_t I, class A>
    Outcome(std::in_place_index_t<I> tag, A &&arg) : m_data(tag, std::forward<A>(arg))
    {
    }
    std::variant<T, std::exception_ptr> m_data;
};

template <class T> using OutcomeCallback = std::function<void(const Outcome<T> &)>;

} // namespace talv
