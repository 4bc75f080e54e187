/*
 * Builds the default address table once and hands out a reference to it.
 */
#include "records/geo_x_url.h"

namespace talv {

const OrderedMap<QString, QString> &defaultGeoXUrl()
{
    // The lambda runs on the first call only. Each address is base plus a file name, so base must
    // keep its final slash.
    static const OrderedMap<QString, QString> urls = [] {
        const QString base =
            QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/");
        return OrderedMap<QString, QString>{
            {QStringLiteral("mmdb"), base + QStringLiteral("geoip.metadb")},
            {QStringLiteral("asn"), base + QStringLiteral("GeoLite2-ASN.mmdb")},
            {QStringLiteral("geoip"), base + QStringLiteral("geoip.dat")},
            {QStringLiteral("geosite"), base + QStringLiteral("geosite.dat")},
        };
    }();
    return urls;
}

} // namespace talv
