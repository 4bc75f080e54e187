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

void HelperCoreHost::startCore(const QString &program, quint16 port,
                               std::function<void(bool started)> done)
{
    system().isHelperServiceRunning(&m_context, [this, program, port,
                                                 done](const Result<bool> &running) {
        if (!*running) {
            if (!m_runsCore) {
                done(false);
                return;
            }
            // The service ran the last core but no longer answers as it should: that core must
            // not go on beside the child that starts now.
            qCDebug(coreBridgeLog,
                    "helper service no longer answers: its core is stopped, the core starts as a "
                    "child");
            m_runsCore = false;
            client().stopCore(&m_context, [done](const Result<bool> &) { done(false); });
            return;
        }
        client().startCore(
            program, QString::number(port), &m_context, [this, done](const Result<bool> &started) {
                if (*started) {
                    m_runsCore = true;
                    done(true);
                    return;
                }
                // The service refused, answered wrongly or too late: it must not
                // run a core beside the child that starts now.
                qCDebug(coreBridgeLog, "helper service did not start the core: the core starts "
                                       "as a child");
                m_runsCore = false;
                client().stopCore(&m_context, [done](const Result<bool> &) { done(false); });
            });
    });
}

void HelperCoreHost::stopCore(std::function<void()> done)
{
    m_runsCore = false;
    client().stopCore(&m_context, [done](const Result<bool> &) { done(); });
}

} // namespace talv
