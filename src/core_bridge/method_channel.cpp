#include "core_bridge/method_channel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <exception>
#include <memory>

namespace talv {

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, MethodChannel::Handler> handlers;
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
    return r.handlers.value(name);
}

} // namespace

MethodChannel::MethodChannel(QString name) : m_name(std::move(name)) {}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 const QObject *context, Done done) const
{
    const bool guarded = context != nullptr;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const Reply reply = [guarded, guard = QPointer<const QObject>(context), answered,
                         done = std::move(done)](const MethodReply &answer) {
        if (answered->exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guarded, guard, done, answer] {
                if (guarded && guard.isNull())
                    return;
                try {
                    if (done)
                        done(answer);
                } catch (const std::exception &e) {
                    qWarning().noquote() << "[MethodChannel] answer handler failed:" << e.what();
                } catch (...) {
                    qWarning().noquote() << "[MethodChannel] answer handler failed";
                }
            },
            Qt::QueuedConnection);
    };

    const Handler handler = handlerOf(m_name);
    if (!handler) {
        reply(MethodReply::failure(
            QStringLiteral("no plugin answers on channel \"%1\" (%2)").arg(m_name, method)));
        return;
    }
    try {
        handler(MethodCall{method, arguments}, reply);
    } catch (const std::exception &e) {
        reply(MethodReply::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        reply(MethodReply::failure(QStringLiteral("the plugin failed")));
    }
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

} // namespace talv
