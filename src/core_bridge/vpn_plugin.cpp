/*
 * Carries calls both ways over one method channel. Requests to the platform pack their arguments
 * in a map, and their untyped answers are turned into typed results or passed on as errors. Calls
 * from the platform are told apart by method name and go to the core, the foreground handler or
 * the listeners, and each branch ends in a reply. The constructor registers this dispatcher and
 * the destructor takes it off again.
 */
#include "core_bridge/vpn_plugin.h"

#include "core_bridge/core_interface.h"

#include <QVariantMap>

#include <exception>
#include <limits>

namespace talv {

namespace {

// toLongLong() also converts texts, booleans and floating-point numbers, so the stored type is
// tested as well: 7 passes, "7" and 7.0 do not.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

VpnPlugin::VpnPlugin(CoreSource core, QObject *parent)
    : QObject(parent), m_core(std::move(core)), m_channel(QLatin1String(channelName))
{
    m_channel.setMethodCallHandler(
        this, [this](const MethodCall &call, const MethodChannel::Reply &reply) {
            handleCall(call, reply);
        });
}

VpnPlugin::~VpnPlugin()
{
    // The registered handler captures this, so it is replaced by an empty one while the members it
    // uses still exist.
    m_channel.setMethodCallHandler(nullptr, {});
}

void VpnPlugin::invoke(const QString &method, const QVariant &arguments, Done<QVariant> done)
{
    m_channel.invokeMethod(method, arguments, this, std::move(done));
}

void VpnPlugin::start(const QString &optionsJson, Done<bool> done)
{
    // toBool() gives false for an empty variant, so a platform that answers with nothing reads as
    // "not running", not as a failure.
    invoke(QStringLiteral("start"), QVariantMap{{QStringLiteral("data"), optionsJson}},
           [done = std::move(done)](const Result<QVariant> &answer) {
               if (!answer)
                   done(Result<bool>::failure(answer.error()));
               else
                   done(answer->toBool());
           });
}

void VpnPlugin::stop(Done<bool> done)
{
    invoke(QStringLiteral("stop"), {}, [done = std::move(done)](const Result<QVariant> &answer) {
        if (!answer)
            done(Result<bool>::failure(answer.error()));
        else
            done(answer->toBool());
    });
}

void VpnPlugin::setProtect(qint64 fd, Done<> done)
{
    invoke(QStringLiteral("setProtect"), QVariantMap{{QStringLiteral("fd"), fd}},
           [done = std::move(done)](const Result<QVariant> &answer) {
               // An answer of false still ends in success; only a failed call passes an error on.
               done(answer ? succeeded() : answer.error());
           });
}

void VpnPlugin::resolverProcess(const QString &processDataJson, Done<std::optional<QString>> done)
{
    using Answer = Result<std::optional<QString>>;
    invoke(QStringLiteral("resolverProcess"),
           QVariantMap{{QStringLiteral("data"), processDataJson}},
           [done = std::move(done)](const Result<QVariant> &answer) {
               // The missing answer is tested before toString(), which would turn it into an empty
               // text and hide that no process was named.
               if (!answer)
                   done(Answer::failure(answer.error()));
               else if (!answer->isValid() || answer->isNull())
                   done(Answer(std::nullopt));
               else
                   done(Answer(answer->toString()));
           });
}

void VpnPlugin::handleCall(const MethodCall &call, const MethodChannel::Reply &reply)
{
    // An exception derived from std::exception becomes a failed reply instead of leaving the
    // channel's callback. When a listener throws, those after it in the list are not told.
    try {
        if (call.method == QLatin1String("gc")) {
            m_core().forceGc();
            reply(QVariant());
        } else if (call.method == QLatin1String("getStartForegroundParams")) {
            // Without a handler the reply holds an empty text, unlike the empty variant that "gc"
            // is answered with.
            reply(QVariant(m_foregroundParamsHandler ? m_foregroundParamsHandler() : QString()));
        } else if (call.method == QLatin1String("started")) {
            // Held in 64 bits so that the range is tested before the value is narrowed: 4294967296
            // is refused, while the cast to int below would make it 0.
            const qlonglong fd = call.arguments.toLongLong();
            if (!isInteger(call.arguments) || fd < std::numeric_limits<int>::min() ||
                fd > std::numeric_limits<int>::max()) {
                reply(failed(QStringLiteral("started: no file descriptor")));
                return;
            }
            // std::as_const keeps the loop from detaching the shared list. Listeners run in the
            // order they were added.
            for (const VpnListener &listener : std::as_const(m_listeners))
                if (listener.onStarted)
                    listener.onStarted(int(fd));
            reply(QVariant());
        } else if (call.method == QLatin1String("dnsChanged")) {
            // The argument's type is not tested: one without a text form becomes an empty string,
            // and the listeners are called with it.
            const QString dns = call.arguments.toString();
            for (const VpnListener &listener : std::as_const(m_listeners))
                if (listener.onDnsChanged)
                    listener.onDnsChanged(dns);
            reply(QVariant());
        } else {
            reply(QVariant());
        }
    } catch (const std::exception &error) {
        reply(failed(QString::fromUtf8(error.what())));
    }
}

} // namespace talv
