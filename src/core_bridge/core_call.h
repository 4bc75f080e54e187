#pragma once

#include "core_bridge/core_request.h"

#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

namespace talv {

// The result type of a request kind: QString for a text, bool for a flag, JsonValue for any
// value (null when there is none).
template <class T> struct CoreResultTraits;

template <> struct CoreResultTraits<QString>
{
    static constexpr CoreResultKind kind = CoreResultKind::text;
    static QString from(const JsonValue &v) { return v.isString() ? v.toString() : QString(); }
};

template <> struct CoreResultTraits<bool>
{
    static constexpr CoreResultKind kind = CoreResultKind::flag;
    static bool from(const JsonValue &v) { return v.isBool() && v.toBool(); }
};

template <> struct CoreResultTraits<JsonValue>
{
    static constexpr CoreResultKind kind = CoreResultKind::any;
    static JsonValue from(const JsonValue &v) { return v; }
};

// A request that is under way, typed by its result. `then` hands the result to a callback once
// the request has ended; the callback is tied to `context` and is dropped when that object goes
// first. A callback that throws is caught and logged.
template <class T> class CoreCall final
{
public:
    explicit CoreCall(std::shared_ptr<CoreRequest> request) : m_request(std::move(request)) {}

    [[nodiscard]] const std::shared_ptr<CoreRequest> &request() const { return m_request; }

    template <class F> void then(const QObject *context, F &&done) const
    {
        static_assert(std::is_invocable_v<F, T>, "the callback takes the request's result");
        m_request->whenFinished(context,
                                [done = std::forward<F>(done)](const JsonValue &result) mutable {
                                    done(CoreResultTraits<T>::from(result));
                                });
    }

private:
    std::shared_ptr<CoreRequest> m_request;
};

} // namespace talv
