#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace talv {

class CoreInterface;
class CoreLibraryClient;
class GlobalState;
class ReceivePort;
class VpnPlugin;

struct ServiceWorkerOptions
{
    // The core library: a file name the system's loader searches for, or a path.
    QString library = QStringLiteral("libclash.so");
    // Ends the worker's process with the code (after a quick start the core refused). By
    // default the application's event loop ends with it.
    std::function<void(int code)> exit;
};

// The memory of the VPN service's worker: a thread of its own with its own event loop, its own
// state, core library client and "vpn" channel end, which meets the main application only through
// texts and ports sent between them. Everything lives on that thread; the object is made there
// before the entry runs and destroyed there after its event loop ended.
class ServiceWorker final : public QObject
{
    Q_OBJECT

public:
    // The name under which the main application may publish its port.
    static constexpr const char *mainPortName = "VantorMainIsolate";

    explicit ServiceWorker(ServiceWorkerOptions options = {}, QObject *parent = nullptr);
    ~ServiceWorker() override;

    // The worker of the calling thread; null outside a service worker.
    [[nodiscard]] static ServiceWorker *current();

    // The entry's set-up (see _service). Throws when a step fails: the core library cannot be
    // opened or lacks a function called during set-up; nothing more is set up then.
    void service(const QStringList &arguments);

    [[nodiscard]] GlobalState &globalState();
    // Opens the core library at its first use; throws CoreLibraryError.
    [[nodiscard]] CoreLibraryClient &coreLibrary();
    // The "vpn" channel end, made at first use; none outside the service (isService false).
    [[nodiscard]] VpnPlugin *vpnPlugin();
    // The desktop core channel, made at first use. No core program runs for it here: the core is
    // the library, so its requests end by their time-outs.
    [[nodiscard]] CoreInterface &core();

    // The notification of the running VPN service: {"title": the profile's name, "content": up
    // "↑ " down "↓;"} as JSON text, from the core library's traffic and profile name.
    [[nodiscard]] QString foregroundParams();

private:
    void quickStart(const QString &homeDir, const QString &paramsJson, const QString &stateJson);
    void completeQuickStart(const QString &result);
    void connectToMain();
    void handleInvokeMessage(const QString &text);
    void onTunStarted(int fd);
    // A port whose texts go to `handler`; each text is handled on its own, a failure is logged.
    ReceivePort *openPort(std::function<void(const QString &)> handler);

    ServiceWorkerOptions m_options;
    // Destroyed in reverse: the state before the core channel it points to.
    std::unique_ptr<CoreLibraryClient> m_library;
    std::unique_ptr<CoreInterface> m_core;
    std::unique_ptr<GlobalState> m_state;
    VpnPlugin *m_vpnPlugin = nullptr;
};

// The entry of the VPN service's worker, run on its thread by ServiceWorkerThread: the set-up of
// the calling thread's ServiceWorker. With "quick" among the arguments the core is started at once
// with the stored configuration; otherwise the worker offers the main application a relay for
// core requests when the main application published its port. Returns when the set-up is done.
void _service(const QStringList &arguments);

} // namespace talv
