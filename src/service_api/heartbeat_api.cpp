/*
 * Sends a periodic sign of life with the device values and the selected node. `start` stores the
 * node source, arms a timer and beats at once; each `beat` asks the source again and calls
 * `sendHeartbeat`. `stop`, also triggered by the sign-out signal, clears the timer pointer, which
 * is what `isRunning` tests.
 */
#include "service_api/heartbeat_api.h"
#include "service_api/log_category.h"

#include "base/timings.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/device_info.h"
#include "service_api/error_codes.h"

#include <QDebug>
#include <QTimer>

#include <stdexcept>

namespace talv {

namespace {

// The device values, read at the first heartbeat and kept for the whole run.
struct DeviceValues
{
    QString appVersion;
    QString platform;
    QString model;
    QString brand;
};

const DeviceValues &deviceValues()
{
    // The initialisers follow the field order of `DeviceValues`; all four are strings, so a
    // swapped pair would still compile and send wrong values.
    static const DeviceValues values{DeviceInfo::appVersion(), DeviceInfo::platformName(),
                                     DeviceInfo::deviceName(), DeviceInfo::osProductName()};
    return values;
}

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

} // namespace

HeartbeatApi::HeartbeatApi(ApiClient &client, QObject *parent) : QObject(parent), m_client(&client)
{
    connect(&AccountState::instance(), &AccountState::signedOut, this, &HeartbeatApi::stop);
}

void HeartbeatApi::sendHeartbeat(const QString &selectedNode, Done<JsonValue> done)
{
    const DeviceValues &device = deviceValues();
    print(QStringLiteral("心跳包的版本号参数：") + device.appVersion);
    print(QStringLiteral("心跳包的设备Model参数：") + device.model);
    print(QStringLiteral("心跳包的设备厂商参数：") + device.brand);
    // `m_client` is a QPointer and turns null when the client is destroyed, which can happen while
    // the timer still runs.
    if (!m_client) {
        if (done)
            done(otherError(QStringLiteral("the API client is gone")));
        return;
    }
    const auto &user = AccountState::instance().userInfo();
    const QString userId = user ? QString::number(user->id) : QStringLiteral("null");
    ApiCallOptions options;
    options.extra.insert(request_extra::silentToast, true);
    const ApiEndpoint &endpoint = ApiEndpoints::heartbeat();
    m_client->post(
        endpoint.path,
        endpoint.body({userId, device.platform, device.appVersion, QStringLiteral("1.1.1.1"),
                       device.model, device.brand, selectedNode}),
        options, this, [done](const ApiResult &result) {
            // `done` is optional, and calling an empty std::function would throw; `beat` passes
            // none.
            if (!done)
                return;
            if (!result.ok())
                done(apiError(result.error()));
            else
                done(Result<JsonValue>(result.value().json));
        });
}

void HeartbeatApi::start(NodeSource selectedNode)
{
    print(QStringLiteral("开始发送心跳包"));
    // Stored before the first `beat` below, which already reads it.
    m_nodeSource = std::move(selectedNode);
    // `deleteLater` acts only once control is back in the event loop, so the old timer is stopped
    // first and cannot tick in between.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(timings().heartbeatInterval);
    connect(m_timer, &QTimer::timeout, this, &HeartbeatApi::beat);
    m_timer->start();
    // The timer's first tick comes a full interval later, so the first heartbeat is sent by hand.
    beat();
}

// Does nothing when no timer runs, so it may be called repeatedly. A heartbeat already sent is not
// cancelled.
void HeartbeatApi::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
    print(QStringLiteral("停止发送心跳包"));
}

bool HeartbeatApi::isRunning() const
{
    return m_timer != nullptr;
}

void HeartbeatApi::beat()
{
    QString node;
    // A source that throws must not cost the heartbeat: `node` stays empty and the default name is
    // sent.
    try {
        node = m_nodeSource ? m_nodeSource() : QString();
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote()
            << "[Heartbeat] reading the selected node failed:" << e.what();
    }
    sendHeartbeat(node.isEmpty() ? defaultNodeName() : node);
}

} // namespace talv
