#pragma once

#include "core_bridge/core_request.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <type_traits>
#include <utility>

namespace talv {

// The result type of a request kind: QString for a text, bool for a flag, JsonValue for any
// value (null when there is none).
template<class T>
struct CoreResultTraits;

template<>
struct CoreResultTraits<QString>
{
    static constexpr CoreResultKind kind = CoreResultKind::text;
    static QString from(const JsonValue &v) { return v.isString() ? v.toString() : QString(); }
};

template<>
struct CoreResultTraits<bool>
{
    static constexpr CoreResultKind kind = CoreResultKind::flag;
    static bool from(const JsonValue &v) { return v.isBool() && v.toBool(); }
};

template<>
struct CoreResultTraits<JsonValue>
{
    static constexpr CoreResultKind kind = CoreResultKind::any;
    static JsonValue from(const JsonValue &v) { return v; }
};

// A request that is under way, typed by its result. `then` hands the result to a callback once
// the request ends; the callback is tied to `context` and is dropped when that object goes first.
// Attach callbacks before returning to the event loop: the request is dropped a short while after
// it has ended.
template<class T>
class CoreCall final
{
public:
    explicit CoreCall(CoreRequest *request) : m_request(request) {}

    [[nodiscard]] CoreRequest *request() const { return m_request.data(); }

    template<class F>
    void then(const QObject *context, F &&done) const
    {
        static_assert(std::is_invocable_v<F, T>, "the callback takes the request's result");
        CoreRequest *request = m_request.data();
        if (!request) {
            qWarning("CoreCall::then on a request that was dropped already");
            return;
        }
        auto deliver = [request = QPointer<CoreRequest>(request),
                        done = std::forward<F>(done)]() mutable {
            if (!request)
                return;
            try {
                done(CoreResultTraits<T>::from(request->result()));
            } catch (const std::exception &error) {
                qWarning().noquote() << "core request" << request->id()
                                     << "callback failed:" << error.what();
            }
        };
        if (request->isFinished())
            QMetaObject::invokeMethod(const_cast<QObject *>(context), std::move(deliver),
                                      Qt::QueuedConnection);
        else
            QObject::connect(request, &CoreRequest::finished, context, std::move(deliver),
                             Qt::SingleShotConnection);
    }

private:
    QPointer<CoreRequest> m_request;
};

} // namespace talv
