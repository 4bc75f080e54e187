/*
 * Describes the core's DNS section as a record whose member initialisers are its defaults, so
 * Dns{} is already a complete set. One field list ties the members to their JSON keys and serves
 * reading, writing and the text form. Reading comes in a strict and a forgiving variant, and the
 * forgiving one builds on the strict one.
 */
#pragma once

#include "records/enums.h"
#include "records/fallback_filter.h"
#include "records/record.h"

namespace talv {

// The core's resolver settings. Missing keys read as the defaults below.
struct Dns final
{
    // Functions rather than static constants: each text is created on its first call, so a Dns
    // built during static initialisation finds it ready.
    static const QString &dohResolverA();
    static const QString &dohResolverB();

    bool enable = true;
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    // A plain IP address, because the core uses this server to look up the host names of the DoH
    // resolvers below.
    QList<QString> defaultNameserver{QStringLiteral("223.5.5.5")};
    DnsMode enhancedMode = DnsMode::fakeIp;
    // In fake-ip mode the core answers queries with placeholder addresses from this range; names
    // matching the filter below get their real ones.
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QList<QString> fakeIpFilter{QStringLiteral("*.lan"), QStringLiteral("time.windows.com")};
    OrderedMap<QString, QString> nameserverPolicy{
        {QStringLiteral("www.bing.com"), QStringLiteral("114.114.114.114")},
        {QStringLiteral("+.internal.example.com"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("geosite:cn"), dohResolverA()},
    };
    QList<QString> nameserver{dohResolverA(), dohResolverB()};
    QList<QString> fallback{QStringLiteral("tls://8.8.4.4"), QStringLiteral("tls://1.1.1.1")};
    // Resolves the host names of the proxy nodes themselves, which must work before any proxy is
    // connected.
    QList<QString> proxyServerNameserver{dohResolverA()};
    FallbackFilter fallbackFilter;

    static constexpr const char *recordName = "Dns";
    static const auto &fields()
    {
        // Fields without withKey use their own name as the JSON key. The fallback for
        // enhanced-mode is stated here and in the member initialiser, so a new default must be set
        // in both places.
        static const auto list = std::make_tuple(
            field(&Dns::enable, "enable"), field(&Dns::preferH3, "preferH3").withKey("prefer-h3"),
            field(&Dns::useHosts, "useHosts").withKey("use-hosts"),
            field(&Dns::useSystemHosts, "useSystemHosts").withKey("use-system-hosts"),
            field(&Dns::respectRules, "respectRules").withKey("respect-rules"),
            field(&Dns::ipv6, "ipv6"),
            field(&Dns::defaultNameserver, "defaultNameserver").withKey("default-nameserver"),
            field(&Dns::enhancedMode, "enhancedMode")
                .withKey("enhanced-mode")
                .orDefault(DnsMode::fakeIp),
            field(&Dns::fakeIpRange, "fakeIpRange").withKey("fake-ip-range"),
            field(&Dns::fakeIpFilter, "fakeIpFilter").withKey("fake-ip-filter"),
            field(&Dns::nameserverPolicy, "nameserverPolicy").withKey("nameserver-policy"),
            field(&Dns::nameserver, "nameserver"), field(&Dns::fallback, "fallback"),
            field(&Dns::proxyServerNameserver, "proxyServerNameserver")
                .withKey("proxy-server-nameserver"),
            field(&Dns::fallbackFilter, "fallbackFilter").withKey("fallback-filter"));
        return list;
    }
    friend bool operator==(const Dns &, const Dns &) = default;

    // Throws RecordError on a value of the wrong kind or an unknown "enhanced-mode".
    static Dns fromJson(const QJsonObject &object) { return records::fromJson<Dns>(object); }
    // The same read, but any failure gives the default Dns.
    static Dns readOrDefault(const QJsonObject &object);
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
