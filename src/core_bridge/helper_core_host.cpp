#include "core_bridge/helper_core_host.h"
#include "core_bridge/log_category.h"

#include "core_bridge/helper_service_client.h"
#include "core_bridge/system_manager.h"

#include <QDebug>

namespace talv {

HelperCoreHost::HelperCoreHost(SystemManager &system, HelperServiceClient &client)
    : m_system(&system), m_client(&client)
{
}

HelperCoreHost::~HelperCoreHost() = default;

void HelperCoreHost::startCore(const QString &program, quint16 port, Done<> done)
{
    system().isHelperServiceRunning(&m_context, [this, program, port,
                                                 done](const Result<bool> &running) {
        if (!running || !*running) {
            if (!m_runsCore) {
                done(failed(QStringLiteral("helper service does not run")));
                return;
            }
            // The service ran the last core but no longer answers as it should: that core must
            // not go on beside the child that starts now.
            qCDebug(coreBridgeLog,
                    "helper service no longer answers: its core is stopped, the core starts as a "
                    "child");
            m_runsCore = false;
            client().stopCore(&m_context, [done](const Result<bool> &) {
                done(failed(QStringLiteral("helper service no longer answers")));
            });
            return;
        }
        client().startCore(
            program, QString::number(port), &m_context, [this, done](const Result<bool> &started) {
                if (started && *started) {
                    m_runsCore = true;
                    done(succeeded());
                    return;
                }
                // The service refused, answered wrongly or too late: it must not
                // run a core beside the child that starts now.
                qCDebug(coreBridgeLog, "helper service did not start the core: the core starts "
                                       "as a child");
                m_runsCore = false;
                client().stopCore(&m_context, [done](const Result<bool> &) {
                    done(failed(QStringLiteral("helper service did not start the core")));
                });
            });
    });
}

void HelperCoreHost::stopCore(Done<> done)
{
    m_runsCore = false;
    client().stopCore(&m_context, [done](const Result<bool> &stopped) {
        done(stopped && *stopped ? succeeded()
                                 : failed(QStringLiteral("helper service did not stop the core")));
    });
}

} // namespace talv
