#pragma once

#include "core_bridge/method_channel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace talv {

// The application's side of the system-proxy plugin: sends StartProxy and StopProxy on the
// channel "proxy". Exists only in the desktop form; callers skip their call when instance() is
// null.
class SystemProxyPlugin final
{
public:
    // The plugin's answer: true or false, none when it gave none or the call failed (the
    // failure is logged).
    using Answer = std::function<void(std::optional<bool>)>;

    // The facade of the desktop form (CoreServices), created at first use; null in the other
    // forms.
    [[nodiscard]] static SystemProxyPlugin *instance();
    // Start-up, from the device type: whether the desktop form runs.
    static void setDesktopForm(bool desktop);

    // StartProxy with {"port": port, "bypassDomain": bypass}.
    void startProxy(qint64 port, const QList<QString> &bypass, const QObject *context, Answer done);
    // StopProxy.
    void stopProxy(const QObject *context, Answer done);

    // An answer as log lines show it: "true", "false", or "null" for none.
    [[nodiscard]] static QString answerText(std::optional<bool> answer);

private:
    friend class CoreServices;
    SystemProxyPlugin() = default;
    // The channel object, created at first use.
    [[nodiscard]] const MethodChannel &channel();
    void invoke(const QString &method, const QVariant &arguments, const QObject *context,
                Answer done);

    std::optional<MethodChannel> m_channel;
};

} // namespace talv
