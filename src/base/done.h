#pragma once

#include "records/result.h"

#include <QDebug>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <utility>
#include <variant>

namespace talv {

// The end of an asynchronous operation: called once, on the caller's thread, with the outcome.
template <class... A> using Done = std::function<void(A...)>;

// The outcome of an operation that yields nothing but may fail with an error text.
using Status = Result<std::monostate>;

inline Status succeeded()
{
    return Status(std::monostate{});
}

inline Status failed(const QString &error)
{
    return Status::failure(error);
}

// `done` tied to `context`: it is dropped when `context` is destroyed first (a null context never
// drops it), and an exception it throws is caught and logged, never reaching the caller's event
// handling. An empty `done` gives a callback that does nothing.
template <class... A> Done<A...> tiedTo(const QObject *context, Done<A...> done)
{
    const bool hasContext = context != nullptr;
    return
        [receiver = QPointer<const QObject>(context), hasContext,
         done = std::move(done)](A... args) {
            if (!done || (hasContext && !receiver))
                return;
            try {
                done(std::forward<A>(args)...);
            } catch (const std::exception &error) {
                qWarning().noquote()
                    << QStringLiteral("callback failed: %1").arg(QString::fromUtf8(error.what()));
            } catch (...) {
                qWarning("callback failed");
            }
        };
}

} // namespace talv
