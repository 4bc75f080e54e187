#pragma once

#include "base/done.h"

#include <QString>
#include <QVariant>

#include <functional>

class QObject;

namespace talv {

// One call on a method channel: the method's name and its arguments in the channel's plain
// values (bool, integers, texts, lists and maps of them).
struct MethodCall final
{
    QString method;
    QVariant arguments;
};

// A named channel between the application and one plugin of the host program, with calls in both
// directions. The host registers each plugin's handler under its channel name; the application
// sends calls through a MethodChannel of that name, which reach the handler at once, in the order
// they are made. The application may also register a handler of the calls the host makes on the
// channel. Answers come back later on the thread of the caller's context object (the UI thread
// without one), so a worker thread with its own event loop can use a channel like the UI thread.
class MethodChannel final
{
public:
    // Answers one call with its value (an invalid one for none) or the reason it failed; only the
    // first answer of a call counts. May be called from any thread.
    using Reply = std::function<void(Result<QVariant>)>;
    using Handler = std::function<void(const MethodCall &, const Reply &)>;
    using Done = talv::Done<QVariant>;

    explicit MethodChannel(QString name);

    [[nodiscard]] const QString &name() const { return m_name; }

    // Hands the call to the channel's handler. `done` runs later on the thread of `context` (the
    // UI thread when it is null), never inside this call: with the handler's answer, or with an
    // error when no handler is registered or the handler threw. With a `context`, `done` is
    // dropped when the context is destroyed first.
    void invokeMethod(const QString &method, const QVariant &arguments, const QObject *context,
                      Done done) const;

    // The application: the handler of the calls the host makes on this channel; it runs on the
    // thread of `context` and is dropped with it. An empty handler removes it.
    void setMethodCallHandler(const QObject *context, Handler handler) const;

    // The host: the handler of the channel `name`; an empty handler removes it.
    static void setHandler(const QString &name, Handler handler);
    [[nodiscard]] static bool hasHandler(const QString &name);
    // The host: calls the application's handler of the channel `name` on its thread. `done` runs
    // later on the thread of `context` (the UI thread when null), with the handler's answer, or
    // with an error when the application has no handler there or the handler threw.
    static void invokeApplication(const QString &name, const QString &method,
                                  const QVariant &arguments, const QObject *context, Done done);

private:
    QString m_name;
};

} // namespace talv
