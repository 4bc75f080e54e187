#pragma once

#include "base/log_category.h"
#include "records/result.h"

#include <QDebug>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <utility>

namespace talv {

// The end of an asynchronous operation: called once, on the caller's thread, with its result.
// `Done<>` ends an operation that yields no value.
template <class T = void, class E = Error> using Done = std::function<void(Result<T, E>)>;

// `done` tied to `context`: it is dropped when `context` is destroyed first (a null context never
// drops it), and an exception it throws is caught and logged, never reaching the caller's event
// handling. An empty `done` gives a callback that does nothing.
template <class T, class E = Error> Done<T, E> tiedTo(const QObject *context, Done<T, E> done)
{
    const bool hasContext = context != nullptr;
    return [receiver = QPointer<const QObject>(context), hasContext,
            done = std::move(done)](Result<T, E> result) {
        if (!done || (hasContext && !receiver))
            return;
        try {
            done(std::move(result));
        } catch (const std::exception &error) {
            qCWarning(baseLog).noquote()
                << QStringLiteral("callback failed: %1").arg(QString::fromUtf8(error.what()));
        } catch (...) {
            qCWarning(baseLog, "callback failed");
        }
    };
}

} // namespace talv
