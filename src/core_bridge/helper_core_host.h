#pragma once

#include "core_bridge/core_host.h"

#include <QObject>

namespace talv {

class HelperServiceClient;
class SystemManager;

// Runs the core through the helper service when that runs: asked to start, it checks that the
// service runs and asks it to start the core; the client starts a child core when it declines.
class HelperCoreHost final : public CoreHost
{
public:
    // Null: the process's own objects, fetched at first use. Not owned.
    explicit HelperCoreHost(SystemManager *system = nullptr, HelperServiceClient *client = nullptr);
    ~HelperCoreHost() override;

    void startCore(const QString &program, quint16 port,
                   std::function<void(bool started)> done) override;
    void stopCore(std::function<void()> done) override;

private:
    SystemManager &system();
    HelperServiceClient &client();

    SystemManager *m_system;
    HelperServiceClient *m_client;
    // The callbacks' context: they are dropped with the host.
    QObject m_context;
};

} // namespace talv
