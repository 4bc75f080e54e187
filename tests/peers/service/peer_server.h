#pragma once

#include "helper_routes.h"
#include "installer_routes.h"
#include "peer_types.h"
#include "service_state.h"
#include "subscription_routes.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QPointer>

#include <optional>

class QTcpSocket;

// The peer's HTTP side. Routes:
//   /api/v1/...   the service API (ServiceState)
//   /config.json  the remote endpoint document (made by POST /_peer/document)
//   /geoip/       the IP-country lookup (POST /_peer/geoip)
//   any route scripted with POST /_peer/route
//   /ping, /start, /stop  the helper service (HelperRoutes)
//   subscription downloads scripted with POST /_peer/subscription (SubscriptionRoutes)
//   installer downloads scripted with POST /_peer/installer (InstallerRoutes)
//   /_peer/...    control: reset, account, token, qr, qr_expire, behaviour, fault, route, document,
//                 geoip, installer,
//                 journal (GET), journal/clear, state (GET), helper
// Every request outside /_peer is written to the journal; faults (status, delay, close without
// answer, content type, chunked body) shape the answers of matching requests.
class PeerServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit PeerServer(QObject *parent = nullptr);

    // For running the client by hand: serves the service API, the IP-country lookup and the
    // subscription downloads only. The control API and the helper service are gone (any local
    // program can reach the port, and the helper starts programs) and nothing is journalled.
    void closeTestControls();
    // Adds the account `email` with `password`, whose subscription link "<origin>/sub/demo"
    // serves the good sample profile with its traffic and expiry header.
    void seedDemo(const QString &origin, const QString &email, const QString &password);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Fault
    {
        QByteArray method; // empty: any
        QString path;
        std::optional<int> status;
        QByteArray body;
        int delayMs = 0;
        bool close = false;
        QByteArray contentType;
        bool chunked = false;
        int chunkDelayMs = 0;
        int times = -1; // requests it applies to; -1: all
    };
    struct Route
    {
        QByteArray method;
        QString path;
        PeerAnswer answer;
    };

    PeerAnswer control(const PeerRequest &request);
    PeerAnswer serve(const PeerRequest &request);
    std::optional<Fault> takeFault(const PeerRequest &request);
    void record(const PeerRequest &request);
    static void send(QPointer<QTcpSocket> socket, const PeerAnswer &answer, bool chunked,
                     int chunkDelayMs);

    ServiceState m_service;
    HelperRoutes m_helper;
    SubscriptionRoutes m_subscriptions;
    InstallerRoutes m_installers;
    QList<Fault> m_faults;
    QList<Route> m_routes;
    QJsonArray m_journal;
    QByteArray m_document;
    QByteArray m_geoBody = R"({"country_code":"US"})";
    QElapsedTimer m_clock;
    bool m_testControls = true;
};
