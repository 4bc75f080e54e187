#pragma once

#include "base/done.h"
#include "records/json_value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;

namespace talv {

class ApiClient;

// The sign of life while connected: POST /user/heartbeat once at connect and then periodically
// (`Timings::heartbeatInterval`). The sign-out of the account stops it.
class HeartbeatApi final : public QObject
{
    Q_OBJECT
public:
    // Gives the node selected now; empty when none is.
    using NodeSource = std::function<QString()>;

    explicit HeartbeatApi(ApiClient &client, QObject *parent = nullptr);

    // Sends one heartbeat (silently: its failures show no toast). The body keys, in this order:
    // "user_id" (the stored user's id, or "null"), "platform", "app_version", "current_ip",
    // "device_model", "device_brand", "selected_node". The result is the answer body.
    void sendHeartbeat(const QString &selectedNode, Done<JsonValue> done = {});

    // Sends one heartbeat now and then one per interval, each with the node selected at that
    // moment ("默认" when none). A running timer is replaced, never left behind.
    void start(NodeSource selectedNode);
    void stop();
    [[nodiscard]] bool isRunning() const;

    // The node name sent when none is selected.
    static QString defaultNodeName() { return QStringLiteral("默认"); }

private:
    void beat();

    QPointer<ApiClient> m_client;
    QTimer *m_timer = nullptr;
    NodeSource m_nodeSource;
};

} // namespace talv
