/*
 * Turns requests to start or stop the proxy into named calls on a method channel and each reply
 * into an optional flag. Both requests go through invoke(), which gets the channel on demand, logs
 * a failure and hands the caller a plain "no answer" instead of an error. A process-wide flag
 * decides whether instance() gives out the facade; it begins as false, so setDesktopForm(true) has
 * to run before instance() yields anything but null.
 */
#include "core_bridge/system_proxy_plugin.h"
#include "core_bridge/log_category.h"

#include "core_bridge/core_services.h"
#include "core_bridge/system_proxy_host.h"

#include <QDebug>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace talv {

namespace {

bool &desktopForm()
{
    static bool desktop = false;
    return desktop;
}

} // namespace

SystemProxyPlugin *SystemProxyPlugin::instance()
{
    if (!desktopForm())
        return nullptr;
    return &CoreServices::current().systemProxyPlugin();
}

void SystemProxyPlugin::setDesktopForm(bool desktop)
{
    desktopForm() = desktop;
}

void SystemProxyPlugin::startProxy(qint64 port, const QList<QString> &bypass,
                                   const QObject *context, Answer done)
{
    const QVariantMap arguments{{QStringLiteral("port"), port},
                                {QStringLiteral("bypassDomain"), QStringList(bypass)}};
    invoke(QLatin1String(SystemProxyHost::startMethod), arguments, context, std::move(done));
}

void SystemProxyPlugin::stopProxy(const QObject *context, Answer done)
{
    invoke(QLatin1String(SystemProxyHost::stopMethod), {}, context, std::move(done));
}

QString SystemProxyPlugin::answerText(std::optional<bool> answer)
{
    if (!answer)
        return QStringLiteral("null");
    return *answer ? QStringLiteral("true") : QStringLiteral("false");
}

const MethodChannel &SystemProxyPlugin::channel()
{
    if (!m_channel)
        m_channel.emplace(QLatin1String(SystemProxyHost::channelName));
    return *m_channel;
}

void SystemProxyPlugin::invoke(const QString &method, const QVariant &arguments,
                               const QObject *context, Answer done)
{
    // The lambda owns copies of the method name and the callback, so it does not depend on the
    // caller's references when the reply comes.
    channel().invokeMethod(method, arguments, context,
                           [method, done = std::move(done)](const Result<QVariant> &reply) {
                               // Stays empty on a failure and on a reply of another type: the
                               // number 1 or the text "true" counts as no answer, not as true.
                               std::optional<bool> answer;
                               if (!reply)
                                   qCWarning(coreBridgeLog).noquote()
                                       << "[SystemProxy]" << method
                                       << "failed:" << reply.error().message;
                               else if (reply->typeId() == QMetaType::Bool)
                                   answer = reply->toBool();
                               // Runs after a failure too, with no value; an empty callback is
                               // allowed.
                               if (done)
                                   done(answer);
                           });
}

} // namespace talv
