/*
 * Fetches a country code over its own HTTP client and reduces every outcome it handles to one text
 * for the callback.
 */
#include "service_api/geo_ip_lookup.h"

#include "base/timings.h"

namespace talv {

GeoIpLookup::GeoIpLookup(QString origin, HttpClient::TransportFactory transports, QObject *parent)
    : QObject(parent), m_origin(std::move(origin)),
      m_http(new HttpClient(std::move(transports), this))
{
    HttpBaseOptions options;
    options.baseUrl = m_origin;
    // Start-up waits for this answer: it gets the same limits as the service API.
    options.connectTimeout = timings().geoIpTimeout;
    options.receiveTimeout = timings().geoIpTimeout;
    // Every status is accepted, so an answer such as 404 is not turned into a failure for its
    // status and its body is still examined below.
    options.validateStatus = [](int) { return true; };
    m_http->setOptions(std::move(options));
}

void GeoIpLookup::countryCode(std::function<void(const QString &)> done)
{
    // `this` is the context, so the callback is dropped when the lookup is destroyed before the
    // answer arrives.
    m_http->get(QStringLiteral("/geoip/"), {}, this, [done](const ApiResult &result) {
        if (!result.ok()) {
            done(result.error().toText());
            return;
        }
        const ApiResponse &response = result.value();
        // A body already recognised as JSON is reused; otherwise the raw bytes are parsed, so JSON
        // sent under another content type still works.
        const auto json = response.isJson ? std::optional<JsonValue>(response.json)
                                          : JsonValue::parse(response.bytes);
        if (!json) {
            done(QStringLiteral("FormatException: the answer is no JSON text"));
            return;
        }
        if (!json->isObject()) {
            done(QStringLiteral("TypeError: the answer is no JSON object"));
            return;
        }
        const JsonValue code = json->value(QStringLiteral("country_code"));
        if (code.isNull()) {
            done(QStringLiteral("country_code not found"));
            return;
        }
        // A code that is not a string is given as its JSON text, so the number 86 becomes "86".
        done(code.isString() ? code.toString() : QString::fromUtf8(code.toJsonText()));
    });
}

} // namespace talv
