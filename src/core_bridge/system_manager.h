#pragma once

#include "base/done.h"
#include "records/enums.h"

#include <QObject>

namespace talv {

class HelperServiceClient;
class HelperServiceManager;

// The desktop's system object: whether the helper service runs, and the authorisation of the
// core for the TUN mode (installing the helper service when it does not run).
class SystemManager final : public QObject
{
    Q_OBJECT

public:
    // Uses the two helper-service objects (not owned; they must outlive this object).
    SystemManager(HelperServiceManager &manager, HelperServiceClient &client,
                  QObject *parent = nullptr);
    ~SystemManager() override;

    // The one of the process (CoreServices), made at first use with the process's helper-service
    // objects.
    static SystemManager &instance();

    [[nodiscard]] HelperServiceManager &manager() { return *m_manager; }
    [[nodiscard]] HelperServiceClient &client() { return *m_client; }

    // True when the service control reports the helper service running and it answers its ping.
    void isHelperServiceRunning(const QObject *context, Done<bool> done);
    // `none` when the helper service runs already; otherwise installs it: `success` when the
    // elevated installation was launched, `error` when that failed or was declined.
    void authorizeCore(const QObject *context, Done<AuthorizeCode> done);

private:
    HelperServiceManager *m_manager;
    HelperServiceClient *m_client;
};

} // namespace talv
