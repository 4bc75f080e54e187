#pragma once

#include "control_channel.h"
#include "engine_config.h"
#include "engine_process.h"
#include "mixed_server.h"
#include "router.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>

namespace talvcore {

// The core: answers the client's requests on the control channel, keeps the engine configured
// from the current profile and serves the mixed port.
class CoreProgram final : public QObject
{
    Q_OBJECT
public:
    explicit CoreProgram(QObject *parent = nullptr);
    ~CoreProgram() override;

    bool connectTo(quint16 port);

private:
    // A profile read off the event loop, with the engine's configuration for its nodes.
    struct ReadProfile
    {
        Result<Profile> profile;
        QJsonArray outbounds;
        QList<quint16> ports;
        EngineAccount account;
        QByteArray engineConfig;
        QString portError;
    };

    void handle(const QString &method, const QString &id, const QJsonValue &data);
    void reply(const QString &method, const QString &id, const QJsonValue &data);

    // `yaml`: the profile's text, a JSON string; taken as text off the event loop too.
    void validateConfig(const QString &id, const QJsonValue &yaml);
    void updateConfig(const QString &id, const QString &json);
    QString apply(const ReadProfile &read, const QJsonObject &config, const QJsonObject &extended);
    Result<> startEngine(const QList<ProfileNode> &nodes);
    QString changeProxy(const QString &json);
    void testDelay(const QString &id, const QString &json);
    Result<> startListener();
    void resolve(const QString &host, quint16 port, QObject *context,
                 std::function<void(ForwardTarget)> done);
    // Runs `then` with true once the engine is ready, with false when it is not coming up.
    void whenEngineReady(QObject *context, std::function<void(bool)> then);
    void flushWaiters(bool ready);
    void log(const QString &level, const QString &text);
    void quit();

    ControlChannel m_channel;
    Router m_router;
    EngineProcess m_engine;
    MixedServer m_mixed;
    QString m_home;
    bool m_initialised = false;
    bool m_logging = false;
    quint16 m_mixedPort = 7790;
    QString m_testUrl;
    QJsonArray m_outbounds; // of the running engine, to see whether the nodes changed
    QList<ProfileNode> m_engineNodes;
    QList<quint16> m_ports;
    EngineAccount m_account;
    int m_engineRetries = 0;
    TrafficCounters m_lastSample;
    QList<QPair<QPointer<QObject>, std::function<void(bool)>>> m_waiters;
    // Reads profiles one at a time, in the order asked; it goes first, waiting for its reading.
    QThreadPool m_readers;
};

} // namespace talvcore
