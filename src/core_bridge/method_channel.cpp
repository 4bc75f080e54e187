/*
 * Routes calls by channel name through one process-wide registry, which holds the host's handlers
 * and the application's in separate tables. A call to the host's handler runs directly on the
 * caller's thread, while a call to the application's handler is queued to the thread of its
 * context. In both directions the caller's callback is wrapped in a reply that counts once and is
 * queued to the caller's side. Handlers are copied under the registry's lock and run after its
 * release, so a handler may itself register handlers or make calls.
 */
#include "core_bridge/method_channel.h"
#include "core_bridge/log_category.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <exception>
#include <memory>

namespace talv {

namespace {

// The thread on which callbacks of one party run: that of a context object while it lives, or
// the application's. Safe to use from any thread: the context cannot be destroyed while a
// callback is being queued to it, and a queued callback is dropped with its context.
class Target final
{
public:
    explicit Target(const QObject *context) : m_state(std::make_shared<State>())
    {
        // Without a context the application object is looked up here, once; if there is none yet,
        // post returns false.
        m_state->object = const_cast<QObject *>(context ? context : QCoreApplication::instance());
        if (context != nullptr)
            m_watch = QObject::connect(context, &QObject::destroyed, [state = m_state] {
                const QMutexLocker lock(&state->mutex);
                state->object = nullptr;
            });
    }
    // A Target is made for each call, so without this a long-lived context would gather one
    // connection per call.
    ~Target() { QObject::disconnect(m_watch); }

    // A copy would share the connection, and the first one destroyed would cut it for the other.
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    // False when the context is gone.
    bool post(std::function<void()> callback)
    {
        // Held while the callback is queued, which keeps the object from going away in between.
        // The callback itself runs later, outside the lock.
        const QMutexLocker lock(&m_state->mutex);
        if (m_state->object == nullptr)
            return false;
        QMetaObject::invokeMethod(m_state->object, std::move(callback), Qt::QueuedConnection);
        return true;
    }

private:
    struct State
    {
        QMutex mutex;
        QObject *object = nullptr;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_watch;
};

struct ApplicationHandler
{
    std::shared_ptr<Target> target;
    MethodChannel::Handler handler;
};

// One mutex guards both tables, since handlers may be set and looked up from different threads.
struct Registry
{
    QMutex mutex;
    QHash<QString, MethodChannel::Handler> handlers;
    QHash<QString, ApplicationHandler> applicationHandlers;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

MethodChannel::Handler handlerOf(const QString &name)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    // Returns a copy, or an empty handler for an unknown name, which callers test as false.
    return r.handlers.value(name);
}

// The answer of one call: the first one counts and is passed to `done` on the thread of
// `context`.
MethodChannel::Reply replyTo(const QObject *context, MethodChannel::Done done)
{
    auto target = std::make_shared<Target>(context);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [target, answered, done = std::move(done)](Result<QVariant> answer) {
        // exchange gives the old value: the first answer sees false and goes on, later ones see
        // true and are ignored, even when two threads answer at once.
        if (answered->exchange(true))
            return;
        target->post([done, answer = std::move(answer)] {
            // This runs from the event loop, through which an exception must not pass, so a
            // failing callback is only logged.
            try {
                if (done)
                    done(answer);
            } catch (const std::exception &e) {
                qCWarning(coreBridgeLog).noquote()
                    << "[MethodChannel] answer handler failed:" << e.what();
            } catch (...) {
                qCWarning(coreBridgeLog).noquote() << "[MethodChannel] answer handler failed";
            }
        });
    };
}

// Turns an exception into a failed answer. If the handler had already answered before it threw,
// that first answer stands and this one is ignored.
void runHandler(const MethodChannel::Handler &handler, const MethodCall &call,
                const MethodChannel::Reply &reply)
{
    try {
        handler(call, reply);
    } catch (const std::exception &e) {
        reply(failed(QString::fromUtf8(e.what())));
    } catch (...) {
        reply(failed(QStringLiteral("the plugin failed")));
    }
}

} // namespace

MethodChannel::MethodChannel(QString name) : m_name(std::move(name)) {}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 const QObject *context, Done done) const
{
    const Reply reply = replyTo(context, std::move(done));
    const Handler handler = handlerOf(m_name);
    if (!handler) {
        // Goes through the reply as well, so that this error too arrives later and not inside the
        // call.
        reply(
            failed(QStringLiteral("no plugin answers on channel \"%1\" (%2)").arg(m_name, method)));
        return;
    }
    runHandler(handler, MethodCall{method, arguments}, reply);
}

void MethodChannel::setMethodCallHandler(const QObject *context, Handler handler) const
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    if (handler)
        r.applicationHandlers.insert(
            m_name, ApplicationHandler{std::make_shared<Target>(context), std::move(handler)});
    else
        r.applicationHandlers.remove(m_name);
}

void MethodChannel::setHandler(const QString &name, Handler handler)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    if (handler)
        r.handlers.insert(name, std::move(handler));
    else
        r.handlers.remove(name);
}

bool MethodChannel::hasHandler(const QString &name)
{
    return bool(handlerOf(name));
}

void MethodChannel::invokeApplication(const QString &name, const QString &method,
                                      const QVariant &arguments, const QObject *context, Done done)
{
    const Reply reply = replyTo(context, std::move(done));
    ApplicationHandler entry;
    {
        Registry &r = registry();
        const QMutexLocker lock(&r.mutex);
        entry = r.applicationHandlers.value(name);
    }
    // The handler is tested first because for an unknown name the target is null. `posted` is
    // false both without a handler and when the handler's context is gone, and the caller gets the
    // same error for either.
    const bool posted =
        entry.handler &&
        entry.target->post([handler = entry.handler, call = MethodCall{method, arguments}, reply] {
            runHandler(handler, call, reply);
        });
    if (!posted)
        reply(failed(QStringLiteral("the application answers no calls on channel \"%1\" (%2)")
                         .arg(name, method)));
}

} // namespace talv
