#pragma once

#include "service_api/http_client.h"

#include <QObject>
#include <QString>

#include <functional>

namespace talv {

// Asks the IP-geolocation service (GET "<origin>/geoip/") for this machine's country code. Any
// failure answers with a text that is no country code (the failure's text form, or
// "country_code not found"), so callers treat every failure as "not CN".
class GeoIpLookup final : public QObject
{
    Q_OBJECT
public:
    GeoIpLookup(QString origin, HttpClient::TransportFactory transports, QObject *parent = nullptr);

    void countryCode(std::function<void(const QString &code)> done);

private:
    QString m_origin;
    HttpClient *m_http;
};

} // namespace talv
