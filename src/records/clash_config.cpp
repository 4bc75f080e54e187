/*
 * Wraps one ClashConfigData and sends each change of it through update(), which compares, stores
 * and then signals. Reading from JSON, copying and assigning all end in assign() and so in the
 * same setters. The JSON and text forms come from the record's field tables, so a new field needs
 * its entries there as well as a setter and a line in assign().
 */
#include "records/clash_config.h"

namespace talv {

ClashConfig::ClashConfig(QObject *parent) : QObject(parent) {}

ClashConfig::~ClashConfig() = default;

std::unique_ptr<ClashConfig> ClashConfig::fromJson(const QJsonObject &object)
{
    // Reading into a plain record first means that input which cannot be read throws before any
    // holder exists.
    const ClashConfigData data = records::fromJson<ClashConfigData>(object);
    auto config = std::make_unique<ClashConfig>();
    config->assign(data);
    return config;
}

QString ClashConfig::toText() const
{
    QString out;
    records::appendHolderText(out, m_data);
    return out;
}

// A QObject cannot be copied, so the values go into a fresh holder. The rules pointer is passed on
// as it is, so both holders then refer to the same list object.
std::unique_ptr<ClashConfig> ClashConfig::copy() const
{
    auto config = std::make_unique<ClashConfig>();
    config->assign(m_data);
    return config;
}

template <class T> void ClashConfig::update(T ClashConfigData::*member, const T &value)
{
    if (m_data.*member == value)
        return;
    // Stored before the signal goes out, so a slot that reads the holder already sees the new
    // value.
    m_data.*member = value;
    emit changed();
}

void ClashConfig::setMixedPort(qint64 value)
{
    update(&ClashConfigData::mixedPort, value);
}
void ClashConfig::setAllowLan(bool value)
{
    update(&ClashConfigData::allowLan, value);
}
void ClashConfig::setIpv6(bool value)
{
    update(&ClashConfigData::ipv6, value);
}
void ClashConfig::setGeodataLoader(const QString &value)
{
    update(&ClashConfigData::geodataLoader, value);
}
void ClashConfig::setLogLevel(LogLevel value)
{
    update(&ClashConfigData::logLevel, value);
}
void ClashConfig::setExternalController(const QString &value)
{
    update(&ClashConfigData::externalController, value);
}
void ClashConfig::setMode(Mode value)
{
    update(&ClashConfigData::mode, value);
}
void ClashConfig::setFindProcessMode(FindProcessMode value)
{
    update(&ClashConfigData::findProcessMode, value);
}
void ClashConfig::setKeepAliveInterval(qint64 value)
{
    update(&ClashConfigData::keepAliveInterval, value);
}
void ClashConfig::setUnifiedDelay(bool value)
{
    update(&ClashConfigData::unifiedDelay, value);
}
void ClashConfig::setTcpConcurrent(bool value)
{
    update(&ClashConfigData::tcpConcurrent, value);
}
void ClashConfig::setTun(const Tun &value)
{
    update(&ClashConfigData::tun, value);
}
void ClashConfig::setDns(const Dns &value)
{
    update(&ClashConfigData::dns, value);
}
void ClashConfig::setGeoXUrl(const OrderedMap<QString, QString> &value)
{
    update(&ClashConfigData::geoXUrl, value);
}
void ClashConfig::setRules(const RuleList &value)
{
    // shared_ptr equality is identity, which is the rule for this field. No list is a new empty
    // one: the field always holds a list.
    update(&ClashConfigData::rules, value ? value : std::make_shared<const QList<QString>>());
}
void ClashConfig::setRules(QList<QString> value)
{
    setRules(std::make_shared<const QList<QString>>(std::move(value)));
}
// nullopt makes globalUa() return the default user agent; an empty string counts as a value and is
// returned as it is.
void ClashConfig::setGlobalRealUa(const std::optional<QString> &value)
{
    update(&ClashConfigData::globalRealUa, value);
}
void ClashConfig::setHosts(const OrderedMap<QString, QString> &value)
{
    update(&ClashConfigData::hosts, value);
}
void ClashConfig::setIncludeRouteAddress(const QList<QString> &value)
{
    update(&ClashConfigData::includeRouteAddress, value);
}
void ClashConfig::setRouteMode(RouteMode value)
{
    update(&ClashConfigData::routeMode, value);
}

// Signals once per differing field, so up to nineteen times, and a slot that runs on an early
// signal still finds the old values of the fields set further down.
void ClashConfig::assign(const ClashConfigData &data)
{
    setMixedPort(data.mixedPort);
    setAllowLan(data.allowLan);
    setIpv6(data.ipv6);
    setGeodataLoader(data.geodataLoader);
    setLogLevel(data.logLevel);
    setExternalController(data.externalController);
    setMode(data.mode);
    setFindProcessMode(data.findProcessMode);
    setKeepAliveInterval(data.keepAliveInterval);
    setUnifiedDelay(data.unifiedDelay);
    setTcpConcurrent(data.tcpConcurrent);
    setTun(data.tun);
    setDns(data.dns);
    setGeoXUrl(data.geoXUrl);
    setRules(data.rules);
    setGlobalRealUa(data.globalRealUa);
    setHosts(data.hosts);
    setIncludeRouteAddress(data.includeRouteAddress);
    setRouteMode(data.routeMode);
}

// The address does not depend on the values, so a holder keeps its hash while its fields are
// edited.
size_t qHash(const ClashConfig &config, size_t seed)
{
    return hashCombine(seed, std::hash<const void *>()(&config));
}

} // namespace talv
