#pragma once

#include "base/done.h"
#include "records/enums.h"

#include <QObject>
#include <QString>

#include <memory>

namespace talv {

class HelperServiceClient;
class ServiceControl;

// Windows service control of the helper service: its status, the clean-up of its port, and its
// installation with one elevated command. The system programs run on a worker thread; results
// come back on this object's thread.
class HelperServiceManager final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *serviceName = "VantorHelperService";

    // `client` is not owned and must outlive this object. `helperProgram` is the service program
    // that is installed and the only program whose process the port clean-up ends.
    HelperServiceManager(HelperServiceClient &client, std::unique_ptr<ServiceControl> control,
                         QString helperProgram, QObject *parent = nullptr);
    ~HelperServiceManager() override;

    // The one of the process (CoreServices), made at first use: the system's service control, the
    // helper program beside the running executable.
    static HelperServiceManager &instance();

    [[nodiscard]] ServiceControl &control() { return *m_control; }
    [[nodiscard]] const QString &helperProgram() const { return m_helperProgram; }

    // `sc query`: none when it exits non-zero, presence when it does not say RUNNING or the
    // service does not answer its ping, running otherwise. Fails when sc cannot be run.
    void queryHelperService(const QObject *context, Done<WindowsHelperServiceStatus> done);
    // Ends the processes that listen on the helper's port, when they run our helper program;
    // any other program there is left alone. Yields the ids of the processes ended.
    void freeHelperPort(const QObject *context, Done<QList<qint64>> done);
    // True at once when the service runs; otherwise frees the port and launches the elevated
    // installation (deleting a present service first), then waits a moment. Whether the launch
    // succeeded; no check follows that the service runs.
    void installHelperService(const QObject *context, Done<bool> done);
    // The elevated cmd.exe with `parameters`; true when it was launched.
    bool runElevated(const QString &parameters);

    // The parameters of the installation command for a service of `status`; empty when the
    // helper program's path cannot be carried safely.
    [[nodiscard]] QString installParameters(WindowsHelperServiceStatus status) const;

private:
    HelperServiceClient *m_client;
    std::shared_ptr<ServiceControl> m_control;
    QString m_helperProgram;
};

} // namespace talv
