#pragma once

#include "core_bridge/core_host.h"

#include <QObject>

namespace talv {

class HelperServiceClient;
class SystemManager;

// Runs the core through the helper service when that runs: asked to start, it checks that the
// service runs and asks it to start the core; the client starts a child core when it declines.
// Before a child starts, the service is asked to stop a core it may still run (one it refused to
// start in time, or the last one it ran when it no longer answers), so there is never a second
// core.
class HelperCoreHost final : public CoreHost
{
public:
    // Uses `system` and `client` (not owned; they must outlive this host).
    HelperCoreHost(SystemManager &system, HelperServiceClient &client);
    ~HelperCoreHost() override;

    void startCore(const QString &program, quint16 port, Done<> done) override;
    void stopCore(Done<> done) override;

private:
    SystemManager &system() { return *m_system; }
    HelperServiceClient &client() { return *m_client; }

    SystemManager *m_system;
    HelperServiceClient *m_client;
    // The service accepted the last start and has not been asked to stop since.
    bool m_runsCore = false;
    // The callbacks' context: they are dropped with the host.
    QObject m_context;
};

} // namespace talv
