/*
 * Provides the shared resolver addresses and the forgiving read.
 */
#include "records/dns.h"

namespace talv {

const QString &Dns::dohResolverA()
{
    static const QString address = QStringLiteral("https://dns.alidns.com/dns-query");
    return address;
}

const QString &Dns::dohResolverB()
{
    static const QString address = QStringLiteral("https://doh.360.cn/dns-query");
    return address;
}

Dns Dns::readOrDefault(const QJsonObject &object)
{
    try {
        return fromJson(object);
    } catch (const RecordError &) {
        // One bad value discards the whole object, including the keys that were read correctly.
        return Dns{};
    }
}

} // namespace talv
