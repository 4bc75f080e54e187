#pragma once

#include "base/done.h"
#include "core_bridge/method_channel.h"
#include "core_bridge/vpn_listener.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

class CoreInterface;

// The service worker's end of the channel "vpn" to the platform's VPN service. Outgoing calls
// ask the platform to start and stop the VPN, to protect a socket and to name the process that
// owns a connection; incoming calls report the interface, DNS changes, ask for the foreground
// notification's texts and for a garbage collection. Lives on the worker's thread: incoming
// calls are handled there and answers of outgoing calls arrive there.
class VpnPlugin final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *channelName = "vpn";
    // The worker's core channel, made at its first use.
    using CoreSource = std::function<CoreInterface &()>;
    using ForegroundParamsHandler = std::function<QString()>;

    // Registers handleCall for the platform's calls on "vpn".
    explicit VpnPlugin(CoreSource core, QObject *parent = nullptr);
    ~VpnPlugin() override;

    void setForegroundParamsHandler(ForegroundParamsHandler handler)
    {
        m_foregroundParamsHandler = std::move(handler);
    }
    void addListener(VpnListener listener) { m_listeners.append(std::move(listener)); }
    [[nodiscard]] const QList<VpnListener> &listeners() const { return m_listeners; }

    // --- to the platform; each ends with the platform's answer or its failure ---

    // "start" with the VPN options' JSON text: whether the VPN runs.
    void start(const QString &optionsJson, Done<bool> done);
    void stop(Done<bool> done);
    // "setProtect": the answer (a flag, or none) is not examined.
    void setProtect(qint64 fd, Done<> done);
    // "resolverProcess" with a ProcessData's JSON text: the owning process's name, or none.
    void resolverProcess(const QString &processDataJson, Done<std::optional<QString>> done);

    // --- from the platform ---

    // "gc", "getStartForegroundParams", "started", "dnsChanged"; any other method is answered
    // with none and changes nothing. A listener or handler that throws fails the call with its
    // message.
    void handleCall(const MethodCall &call, const MethodChannel::Reply &reply);

private:
    void invoke(const QString &method, const QVariant &arguments, Done<QVariant> done);

    CoreSource m_core;
    MethodChannel m_channel;
    ForegroundParamsHandler m_foregroundParamsHandler;
    QList<VpnListener> m_listeners;
};

} // namespace talv
