#pragma once

#include "records/ordered_map.h"

#include <QString>

namespace talv {

// The default geo-data download addresses of the core configuration, keyed "mmdb", "asn",
// "geoip" and "geosite" in that order.
const OrderedMap<QString, QString> &defaultGeoXUrl();

} // namespace talv
