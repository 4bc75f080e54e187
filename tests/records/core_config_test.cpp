/*
 * Checks that the core's configuration records read from JSON, write back to JSON and text,
 * compare, hash and report changes as expected. Most expected output is spelled out in full, so
 * key order, spelling and defaults are part of what is tested. Failing reads go through errorOf,
 * whose result "<no error>" stands for a read that succeeded. The application version is state
 * shared by the whole process and ends up in the default user agent, so tests that look at that
 * text pin it with VersionScope. The public address list is checked by arithmetic on parsed blocks
 * rather than against a second copy of the list.
 */
#include "records/change_proxy_params.h"
#include "records/clash_config.h"
#include "records/dns.h"
#include "records/fallback_filter.h"
#include "records/public_cidr_list.h"
#include "records/support/record_test_support.h"
#include "records/tun.h"
#include "records/update_config_params.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

// The smallest object ClashConfig reads: the four required keys.
QByteArray minimalConfig(const QByteArray &extra = {})
{
    // The closing brace is left off so that more members can be appended: an extra of
    // "mode":"smart" gives {...,"rules":[],"mode":"smart"}. An extra may also repeat one of the
    // four keys, as the "allow-lan":1 case does; that case expects an error, so it relies on the
    // later value replacing the earlier false.
    QByteArray json = R"({"allow-lan":false,"tun":{},"dns":{},"rules":[])";
    if (!extra.isEmpty())
        json += ',' + extra;
    return json + '}';
}

// Sets the process-wide application version for the length of a scope and puts the old one back,
// so a test that pins the version does not change the user agent seen by tests that run after it.
class VersionScope
{
public:
    // The old version is read in the initializer list, which runs before the body overwrites it.
    explicit VersionScope(const QString &version) : m_old(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(version);
    }
    ~VersionScope() { QCoreApplication::setApplicationVersion(m_old); }

private:
    QString m_old;
};

} // namespace

// ---- Tun, FallbackFilter, Dns -------------------------------------------------------------

TEST(NestedConfigRecords, EmptyObjectsReadAsDefaults)
{
    EXPECT_EQ(Tun::fromJson({}), Tun{});
    EXPECT_EQ(FallbackFilter::fromJson({}), FallbackFilter{});
    EXPECT_EQ(Dns::fromJson({}), Dns{});
    // An explicit null for a nested record or a map counts as a missing key, so the defaults
    // apply, including the three default policy entries.
    EXPECT_EQ(Dns::fromJson(object(R"({"fallback-filter":null,"nameserver-policy":null})")), Dns{});
    // Present but empty is not missing.
    EXPECT_TRUE(Tun::fromJson(object(R"({"dns-hijack":[]})")).dnsHijack.isEmpty());
}

TEST(NestedConfigRecords, DefaultShapes)
{
    // Comparing the whole text pins the key order as well as the default values.
    EXPECT_EQ(
        Tun{}.toJson().toJsonText(),
        QByteArray(
            R"({"enable":false,"device":"TalveroApp","stack":"gvisor","dns-hijack":["any:53"]})"));
    const Dns dns;
    EXPECT_EQ(dns.nameserverPolicy.size(), 3);
    EXPECT_EQ(dns.nameserverPolicy.value(QStringLiteral("geosite:cn")), Dns::dohResolverA());
    EXPECT_EQ(dns.nameserver, (QList<QString>{Dns::dohResolverA(), Dns::dohResolverB()}));
    EXPECT_EQ(dns.proxyServerNameserver, QList<QString>{Dns::dohResolverA()});
    // The resolver addresses are checked by shape here; their exact text is pinned in
    // DefaultTextAndJsonForms.
    for (const QString &resolver : {Dns::dohResolverA(), Dns::dohResolverB()}) {
        EXPECT_TRUE(resolver.startsWith(QStringLiteral("https://"))) << resolver.toStdString();
        EXPECT_TRUE(resolver.endsWith(QStringLiteral("/dns-query"))) << resolver.toStdString();
    }
    EXPECT_EQ(dns.fakeIpFilter.size(), 2);
    EXPECT_EQ(FallbackFilter{}.domain.size(), 3);
    for (const QString &domain : FallbackFilter{}.domain)
        EXPECT_TRUE(domain.startsWith(QStringLiteral("+."))) << domain.toStdString();

    QList<QString> keys;
    QList<QString> fileNames;
    for (const auto &[key, url] : defaultGeoXUrl()) {
        keys << key;
        // Section -1 is the part after the last slash, so a URL ending in latest/geoip.dat gives
        // geoip.dat.
        fileNames << url.section(QLatin1Char('/'), -1);
        EXPECT_TRUE(
            url.contains(QStringLiteral("/MetaCubeX/meta-rules-dat/releases/download/latest/")));
    }
    // Both lists are compared in iteration order, which ties each key to its file. The pairing is
    // easy to get wrong: "mmdb" goes with geoip.metadb, while the file ending in .mmdb belongs to
    // "asn".
    EXPECT_EQ(keys, (QList<QString>{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_EQ(fileNames,
              (QList<QString>{"geoip.metadb", "GeoLite2-ASN.mmdb", "geoip.dat", "geosite.dat"}));
}

TEST(NestedConfigRecords, DnsModeAndFallbackFilterReading)
{
    // The JSON spelling is redir-host. The enumerator's own spelling, redirHost, is the first
    // failing case below.
    const Dns redir = Dns::fromJson(object(R"({"enhanced-mode":"redir-host"})"));
    EXPECT_EQ(redir.enhancedMode, DnsMode::redirHost);
    EXPECT_TRUE(redir.toJson().toJsonText().contains(R"("enhanced-mode":"redir-host")"));

    struct Case
    {
        const char *json;
        // A null error accepts any failure message; a string must match exactly.
        const char *error;
    };
    const Case failing[] = {
        {R"({"enhanced-mode":"redirHost"})",
         "`redirHost` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        {R"({"fallback-filter":"x"})", nullptr},
        {R"({"fallback-filter":{"geosite":[1]}})", nullptr},
        {R"({"nameserver":"8.8.8.8"})", nullptr},
        {R"({"nameserver-policy":{"a":1}})", nullptr},
        {R"({"ipv6":"yes"})", nullptr},
    };
    for (const Case &c : failing) {
        // errorOf runs the lambda and hands back the failure as text, so one loop can check both
        // that a read failed and what it said.
        const QString error = errorOf([&] { (void)Dns::fromJson(object(QByteArray(c.json))); });
        EXPECT_NE(error, QStringLiteral("<no error>")) << c.json;
        if (c.error) {
            EXPECT_EQ(error.toStdString(), c.error);
        }
        // The same bad input read through readOrDefault gives a complete default record instead of
        // an error. ClashConfig shows the same leniency for its dns key.
        EXPECT_EQ(Dns::readOrDefault(object(QByteArray(c.json))), Dns{}) << c.json;
    }
    // Tun is strict about enum names too, and an unknown stack fails the read instead of falling
    // back to gvisor.
    EXPECT_NE(errorOf([] { (void)Tun::fromJson(object(R"({"stack":"lwip"})")); }),
              QStringLiteral("<no error>"));
}

TEST(NestedConfigRecords, EqualityHashAndRoundTrip)
{
    Dns a;
    a.nameserver = {"x", "y"};
    a.nameserverPolicy = {{"k1", "v1"}, {"k2", "v2"}};
    Dns b = a;
    // Same entries in another order. Map order must not affect equality, and then it must not
    // affect the hash either, since equal values with different hashes would break lookups in
    // hashed containers.
    b.nameserverPolicy = {{"k2", "v2"}, {"k1", "v1"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Lists are different: the order of name servers counts. The reordered policy map is already
    // known to compare equal, so this list alone makes the records differ.
    b.nameserver = {"y", "x"};
    EXPECT_NE(a, b);

    Dns changed;
    changed.enable = false;
    changed.enhancedMode = DnsMode::hosts;
    changed.fallbackFilter.geoipCode = QStringLiteral("US");
    changed.fallbackFilter.ipcidr = {};
    changed.nameserverPolicy = {{"only", "one"}};
    EXPECT_EQ(Dns::fromJson(object(changed.toJson())), changed);
    Tun tun = Tun{}.withEnable(true);
    tun.stack = TunStack::mixed;
    EXPECT_EQ(Tun::fromJson(object(tun.toJson())), tun);
    // The text form prints enum values with their type name, TunStack.mixed, where the JSON form
    // has the bare name.
    EXPECT_EQ(
        tun.toText(),
        QStringLiteral(
            "Tun(enable: true, device: TalveroApp, stack: TunStack.mixed, dnsHijack: [any:53])"));
}

// ---- ClashConfig ---------------------------------------------------------------------------

TEST(ClashConfigHolder, DefaultTextAndJsonForms)
{
    // The version is part of the global-ua value checked below, so it has to be fixed before the
    // JSON is written.
    const VersionScope version(QStringLiteral("2.4.1"));
    const ClashConfig config;
    // The text form has its own field order and leaves out the route mode, the included route
    // addresses and the computed user agent. An empty string prints as nothing, as after
    // _externalController, while an unset optional prints as null.
    EXPECT_EQ(
        config.toText().toStdString(),
        "ClashConfig{_mixedPort: 7790, _allowLan: false, _ipv6: true, _geodataLoader: "
        "memconservative, _logLevel: LogLevel.info, _externalController: , _mode: Mode.rule, "
        "_findProcessMode: FindProcessMode.off, _keepAliveInterval: 30, _unifiedDelay: true, "
        "_tcpConcurrent: false, _tun: Tun(enable: false, device: TalveroApp, stack: "
        "TunStack.gvisor, dnsHijack: [any:53]), _dns: Dns(enable: true, preferH3: false, "
        "useHosts: true, useSystemHosts: true, respectRules: false, ipv6: false, "
        "defaultNameserver: [223.5.5.5], enhancedMode: DnsMode.fakeIp, fakeIpRange: "
        "198.18.0.1/16, fakeIpFilter: [*.lan, time.windows.com], nameserverPolicy: "
        "{www.bing.com: 114.114.114.114, +.internal.example.com: 10.0.0.1, geosite:cn: "
        "https://dns.alidns.com/dns-query}, nameserver: [https://dns.alidns.com/dns-query, "
        "https://doh.360.cn/dns-query], fallback: [tls://8.8.4.4, tls://1.1.1.1], "
        "proxyServerNameserver: [https://dns.alidns.com/dns-query], fallbackFilter: "
        "FallbackFilter(geoip: true, geoipCode: CN, geosite: [gfw], ipcidr: [240.0.0.0/4], "
        "domain: [+.google.com, +.twitter.com, +.youtube.com])), _geoXUrl: {mmdb: "
        "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb, "
        "asn: https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/"
        "GeoLite2-ASN.mmdb, geoip: https://github.com/MetaCubeX/meta-rules-dat/releases/"
        "download/latest/geoip.dat, geosite: https://github.com/MetaCubeX/meta-rules-dat/"
        "releases/download/latest/geosite.dat}, _rules: [], _globalRealUa: null, _hosts: {}}");

    // The 21 keys in the core's order, nested records as objects, computed keys filled in.
    const JsonValue json = config.toJson();
    // Keys are collected in the order the object yields them, so moving a key in the writer fails
    // this test even when no value changes.
    QList<QString> keys;
    for (const auto &member : json.toObject())
        keys << member.first;
    EXPECT_EQ(keys, (QList<QString>{"mixed-port",
                                    "mode",
                                    "find-process-mode",
                                    "allow-lan",
                                    "log-level",
                                    "external-controller",
                                    "keep-alive-interval",
                                    "ipv6",
                                    "geodata-loader",
                                    "unified-delay",
                                    "tcp-concurrent",
                                    "tun",
                                    "dns",
                                    "rules",
                                    "global-ua",
                                    "global-real-ua",
                                    "geox-url",
                                    "hosts",
                                    "route-address",
                                    "include-route-address",
                                    "route-mode"}));
    // Three stretches of the text are compared: the start up to the first dns member, the part
    // around the user agent, and the tail. With no custom agent set, global-real-ua stays null
    // while global-ua still carries the default agent.
    const QByteArray text = json.toJsonText();
    EXPECT_TRUE(text.startsWith(
        R"({"mixed-port":7790,"mode":"rule","find-process-mode":"off","allow-lan":false,)"
        R"("log-level":"info","external-controller":"","keep-alive-interval":30,"ipv6":true,)"
        R"("geodata-loader":"memconservative","unified-delay":true,"tcp-concurrent":false,)"
        R"("tun":{"enable":false,"device":"TalveroApp","stack":"gvisor","dns-hijack":["any:53"]},)"
        R"("dns":{"enable":true,)"));
    EXPECT_TRUE(text.contains(
        R"("rules":[],"global-ua":"TalveroApp/v2.4.1 Platform/windows","global-real-ua":null,)"));
    EXPECT_TRUE(text.endsWith(
        R"("hosts":{},"route-address":[],"include-route-address":[],"route-mode":"config"})"));
    EXPECT_EQ(ClashConfig::defaultUserAgent(),
              QStringLiteral("TalveroApp/v2.4.1 Platform/windows"));
}

TEST(ClashConfigHolder, ReaderDefaultsDifferFromConstructor)
{
    // For ipv6 and unified-delay a missing key reads as false, although a newly constructed holder
    // has true. Code that swaps one source of defaults for the other would change these two
    // settings without any error.
    const auto read = ClashConfig::fromJson(object(minimalConfig()));
    const ClashConfig made;
    EXPECT_FALSE(read->ipv6());
    EXPECT_FALSE(read->unifiedDelay());
    EXPECT_TRUE(made.ipv6());
    EXPECT_TRUE(made.unifiedDelay());
    // Every other missing key reads as the constructor default.
    EXPECT_EQ(read->mixedPort(), 7790);
    EXPECT_EQ(read->mode(), Mode::rule);
    EXPECT_EQ(read->findProcessMode(), FindProcessMode::off);
    EXPECT_EQ(read->logLevel(), LogLevel::info);
    EXPECT_EQ(read->keepAliveInterval(), 30);
    EXPECT_EQ(read->geodataLoader(), QStringLiteral("memconservative"));
    EXPECT_EQ(read->geoXUrl(), defaultGeoXUrl());
    EXPECT_EQ(read->tun(), Tun{});
    EXPECT_EQ(read->dns(), Dns{});
    EXPECT_EQ(read->routeMode(), RouteMode::config);
    EXPECT_FALSE(read->globalRealUa().has_value());
}

TEST(ClashConfigHolder, ReadingAcceptsAndRejects)
{
    // The null error means the opposite of what it means in the Dns table above: there it accepts
    // any failure, here it demands a read that succeeds.
    struct Case
    {
        QByteArray json;
        const char *error; // nullptr: reads; "" any error
    };
    // The first five rows drop a required key or set it to null; null does not stand in for a
    // required value. The large numbers sit at the edge of a signed 64-bit integer:
    // 9223372036854775808 is 2^63, one above the maximum, and -9.3e18 lies below the minimum of
    // about -9.22e18. Ports must fall in 1 to 65535, and both ends are tried. Wrong types under
    // global-ua and route-address do no harm, because those values are computed on writing and not
    // read.
    const Case cases[] = {
        {R"({"tun":{},"dns":{},"rules":[]})", ""},
        {R"({"allow-lan":null,"tun":{},"dns":{},"rules":[]})", ""},
        {R"({"allow-lan":true,"dns":{},"rules":[]})", ""},
        {R"({"allow-lan":true,"tun":{},"rules":[]})", ""},
        {R"({"allow-lan":true,"tun":{},"dns":{}})", ""},
        {minimalConfig(R"("mode":"smart")"),
         "`smart` is not one of the supported values: rule, global, direct"},
        {minimalConfig(R"("route-mode":"all")"),
         "`all` is not one of the supported values: bypassPrivate, config"},
        {R"({"allow-lan":false,"tun":{},"dns":{},"rules":["a",1]})", ""},
        {minimalConfig(R"("hosts":{"a":1})"), ""},
        {minimalConfig(R"("geox-url":[])"), ""},
        {minimalConfig(R"("global-real-ua":5)"), ""},
        {minimalConfig(R"("mixed-port":"7890")"), ""},
        {minimalConfig(R"("allow-lan":1)"), ""},
        {R"({"allow-lan":false,"tun":{"stack":"x"},"dns":{},"rules":[]})", ""},
        {R"({"allow-lan":false,"tun":[],"dns":{},"rules":[]})", ""},
        {R"({"allow-lan":false,"tun":{},"dns":"x","rules":[]})", ""},
        // Numbers that no 64-bit field can hold fail the read instead of wrapping.
        {minimalConfig(R"("mixed-port":1e300)"), ""},
        {minimalConfig(R"("keep-alive-interval":-9.3e18)"), ""},
        {minimalConfig(R"("mixed-port":9223372036854775808)"), ""},
        // A port no core can listen on never reaches it.
        {minimalConfig(R"("mixed-port":0)"), ""},
        {minimalConfig(R"("mixed-port":-1)"), ""},
        {minimalConfig(R"("mixed-port":65536)"), ""},
        {minimalConfig(R"("mixed-port":70000.5)"), ""},
        {minimalConfig(R"("mixed-port":1)"), nullptr},
        {minimalConfig(R"("mixed-port":65535)"), nullptr},
        // Readable.
        {minimalConfig(R"("dns":{"nameserver":[1]})"), nullptr},
        {minimalConfig(R"("mixed-port":7890.9,"keep-alive-interval":-3.7)"), nullptr},
        {minimalConfig(R"("unknown":{"x":1},"global-ua":7,"route-address":false)"), nullptr},
    };
    for (const Case &c : cases) {
        const QString error = errorOf([&] { (void)ClashConfig::fromJson(object(c.json)); });
        if (!c.error) {
            EXPECT_EQ(error, QStringLiteral("<no error>")) << c.json.constData();
            continue;
        }
        EXPECT_NE(error, QStringLiteral("<no error>")) << c.json.constData();
        // An empty expected message ends the check here, since any error will do for that row.
        if (*c.error) {
            EXPECT_EQ(error.toStdString(), c.error) << c.json.constData();
        }
    }

    // One bad name server discards the whole dns object, not just that entry: enable was given as
    // false, yet the result equals Dns{}, where it is true. This covers faults inside the object;
    // a dns value that is not an object, such as "x", still fails the read.
    const auto badDns =
        ClashConfig::fromJson(object(minimalConfig(R"("dns":{"nameserver":[1],"enable":false})")));
    EXPECT_EQ(badDns->dns(), Dns{});
    const auto cut = ClashConfig::fromJson(
        object(minimalConfig(R"("mixed-port":7890.9,"keep-alive-interval":-3.7)")));
    // Fractions are cut toward zero, not rounded or floored: 7890.9 gives 7890, where rounding
    // would give 7891, and -3.7 gives -3, where flooring would give -4.
    EXPECT_EQ(cut->mixedPort(), 7890);
    EXPECT_EQ(cut->keepAliveInterval(), -3);
}

TEST(ClashConfigHolder, ComputedKeys)
{
    const VersionScope version(QStringLiteral("9.9.9"));
    ClashConfig config;
    config.setIncludeRouteAddress({QStringLiteral("10.1.0.0/16")});
    // Writes the holder out again on every call, so each check sees the setters that have run up
    // to that point.
    const auto keyOf = [&](const char *key) {
        return config.toJson().value(QString::fromLatin1(key));
    };

    // In the default config mode, route-address repeats the included addresses.
    EXPECT_EQ(keyOf("route-address"), JsonValue::array({"10.1.0.0/16"}));
    // In bypassPrivate mode the public list takes over route-address, while the included addresses
    // keep their own key unchanged. Switching modes therefore loses nothing the user entered.
    config.setRouteMode(RouteMode::bypassPrivate);
    EXPECT_EQ(keyOf("route-address"), JsonCodec<QList<QString>>::write(publicCidrList()));
    EXPECT_EQ(keyOf("route-address").toArray().size(), 82u);
    EXPECT_EQ(keyOf("include-route-address"), JsonValue::array({"10.1.0.0/16"}));
    EXPECT_EQ(keyOf("route-mode"), JsonValue("bypassPrivate"));
    EXPECT_EQ(config.routeAddress(), publicCidrList());

    EXPECT_EQ(keyOf("global-ua"), JsonValue("TalveroApp/v9.9.9 Platform/windows"));
    EXPECT_TRUE(keyOf("global-real-ua").isNull());
    // A custom agent appears under both keys. Before it is set, global-ua falls back to the
    // default and global-real-ua is null, which lets a reader tell a chosen agent from the default
    // one.
    config.setGlobalRealUa(QStringLiteral("custom/1"));
    EXPECT_EQ(keyOf("global-ua"), JsonValue("custom/1"));
    EXPECT_EQ(keyOf("global-real-ua"), JsonValue("custom/1"));
}

TEST(ClashConfigHolder, JsonRoundTrip)
{
    // Unified delay is left alone on purpose of the check: the constructor makes it true and the
    // reader takes a missing key as false, so the round trip would fail if the writer dropped it.
    ClashConfig config;
    config.setMixedPort(7899);
    config.setAllowLan(true);
    config.setIpv6(false);
    config.setLogLevel(LogLevel::silent);
    config.setExternalController(QStringLiteral("127.0.0.1:9090"));
    config.setMode(Mode::global);
    config.setFindProcessMode(FindProcessMode::always);
    config.setKeepAliveInterval(15);
    config.setTcpConcurrent(true);
    config.setTun(Tun{}.withEnable(true));
    Dns dns;
    dns.enhancedMode = DnsMode::redirHost;
    // The decoder hands object keys over sorted, so maps keep their order through a round trip
    // only when they were sorted to begin with; equality ignores map order either way.
    dns.nameserverPolicy = {{"+.a.example", "10.0.0.1"}, {"geosite:cn", "1.1.1.1"}};
    config.setDns(dns);
    config.setGeoXUrl({{QStringLiteral("mmdb"), QStringLiteral("http://x/y")}});
    config.setRules(QList<QString>{QStringLiteral("MATCH,DIRECT"), QStringLiteral("DOMAIN,a,b")});
    config.setGlobalRealUa(QStringLiteral("ua"));
    config.setHosts({{QStringLiteral("h"), QStringLiteral("1.2.3.4")}});
    config.setIncludeRouteAddress({QStringLiteral("1.0.0.0/8")});
    config.setRouteMode(RouteMode::bypassPrivate);

    const auto back = ClashConfig::fromJson(object(config.toJson()));
    EXPECT_EQ(back->toJson(), config.toJson());
    // Text comparison also depends on key order, which is why the policy keys above are given
    // sorted, "+.a.example" before "geosite:cn".
    EXPECT_EQ(back->toJson().toJsonText().toStdString(),
              config.toJson().toJsonText().toStdString());
    EXPECT_EQ(back->toText().toStdString(), config.toText().toStdString());
    // Identity, not values, is the holder's equality.
    EXPECT_NE(qHash(*back), qHash(config));
    EXPECT_EQ(qHash(config), qHash(config));
}

TEST(ClashConfigHolder, NotifiesOnlyOnRealChange)
{
    ClashConfig config;
    // Counts emissions of the changed signal; the steps below compare that count with the number
    // they expect.
    QSignalSpy spy(&config, &ClashConfig::changed);

    struct Step
    {
        const char *what;
        std::function<void()> apply;
        int notifications;
    };
    // A handle to the list the holder starts with. Rules are compared by list object and not by
    // content, so setting this one again must stay silent, while another empty list counts as a
    // change.
    const RuleList held = config.rules();
    // All steps act on the same holder in the order listed, so each is judged against the state
    // left by those before it; moving a step can change its expected count. The agent steps show
    // that unset and empty are different values: going from nullopt to an empty string notifies
    // once.
    const Step steps[] = {
        {"same port", [&] { config.setMixedPort(7790); }, 0},
        {"new port", [&] { config.setMixedPort(7791); }, 1},
        {"same flag", [&] { config.setIpv6(true); }, 0},
        {"new flag", [&] { config.setAllowLan(true); }, 1},
        {"same mode", [&] { config.setMode(Mode::rule); }, 0},
        {"new mode", [&] { config.setMode(Mode::direct); }, 1},
        {"same text", [&] { config.setGeodataLoader(QStringLiteral("memconservative")); }, 0},
        {"none to none", [&] { config.setGlobalRealUa(std::nullopt); }, 0},
        {"none to empty", [&] { config.setGlobalRealUa(QString()); }, 1},
        {"equal tun, new object", [&] { config.setTun(Tun{}); }, 0},
        {"changed tun", [&] { config.setTun(Tun{}.withEnable(true)); }, 1},
        {"equal dns", [&] { config.setDns(Dns{}); }, 0},
        {"map reordered",
         [&] {
             // Rebuilds the default URL map with its entries reversed. Map equality ignores order,
             // so this must not notify.
             auto reversed = defaultGeoXUrl().entries();
             std::reverse(reversed.begin(), reversed.end());
             OrderedMap<QString, QString> map;
             for (const auto &[k, v] : reversed)
                 map.insert(k, v);
             config.setGeoXUrl(map);
         },
         0},
        {"equal list", [&] { config.setIncludeRouteAddress({}); }, 0},
        {"list reordered matters",
         [&] {
             config.setIncludeRouteAddress({QStringLiteral("a"), QStringLiteral("b")});
         },
         1},
        {"same rules object", [&] { config.setRules(held); }, 0},
        {"new empty rules object", [&] { config.setRules(QList<QString>{}); }, 1},
        {"that object again", [&] { config.setRules(config.rules()); }, 0},
        // No list at all stands for a new empty one.
        {"no rules list", [&] { config.setRules(RuleList()); }, 1},
        {"equal hosts", [&] { config.setHosts({}); }, 0},
        {"same route mode", [&] { config.setRouteMode(RouteMode::config); }, 0},
    };
    for (const Step &step : steps) {
        // Without the clear, counts would add up over the steps and each expectation would depend
        // on all earlier ones.
        spy.clear();
        step.apply();
        EXPECT_EQ(spy.count(), step.notifications) << step.what;
    }
    // After the steps the holder has a list object other than the one it started with, though both
    // are empty.
    EXPECT_NE(config.rules(), held);
    // Stops the test if there is no list, because the next line dereferences it. The last setRules
    // call passed a null list, so this is where its replacement by an empty list is proved.
    ASSERT_TRUE(config.rules());
    EXPECT_TRUE(config.rules()->isEmpty());
    EXPECT_TRUE(config.toText().contains(QStringLiteral("_rules: []")));
}

TEST(ClashConfigHolder, CopySharesValuesNotObservers)
{
    ClashConfig source;
    source.setRules(QList<QString>{QStringLiteral("MATCH,DIRECT")});
    source.setMixedPort(1234);
    // Attached after the setters above, so their notifications are not counted, and before the
    // copy, so any link from the copy back to the source would show up.
    QSignalSpy sourceSpy(&source, &ClashConfig::changed);

    const auto copy = source.copy();
    EXPECT_EQ(copy->rules(), source.rules()); // the same list object
    EXPECT_EQ(copy->toJson(), source.toJson());
    EXPECT_EQ(copy->toText(), source.toText());
    QSignalSpy copySpy(copy.get(), &ClashConfig::changed);
    // A change to the copy notifies the copy's observers and leaves both the source's port and its
    // observers alone.
    copy->setMixedPort(4321);
    EXPECT_EQ(copySpy.count(), 1);
    EXPECT_EQ(sourceSpy.count(), 0);
    EXPECT_EQ(source.mixedPort(), 1234);
}

// ---- publicCidrList ------------------------------------------------------------------------

namespace {

// An address block as the half-open range from start to start + size. Both address families use
// this form, so the tiling test needs no family-specific code.
struct Block
{
    // 128 bits are needed because the end of the IPv6 range is 2^64, one more than a 64-bit
    // integer can hold.
    unsigned __int128 start = 0;
    unsigned __int128 size = 0; // 2^(width - prefix)
    // Kept for failure messages; the arithmetic uses start and size.
    int prefix = 0;
};

// Reads "a.b.c.d/n" into a 32-bit space, or an IPv6 block into the top 64 bits of its address
// (every block here has a prefix of 64 or less).
std::optional<Block> parseBlock(const QString &cidr, int width)
{
    const QString address = cidr.section(QLatin1Char('/'), 0, 0);
    bool ok = false;
    // Takes everything after the first slash. Without a slash this is empty, the conversion fails,
    // and the block is rejected.
    const int prefix = cidr.section(QLatin1Char('/'), 1).toInt(&ok);
    if (!ok || prefix < 0 || prefix > width)
        return std::nullopt;
    unsigned __int128 value = 0;
    if (width == 32) {
        const QStringList parts = address.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return std::nullopt;
        for (const QString &part : parts) {
            const uint octet = part.toUInt(&ok);
            if (!ok || octet > 255)
                return std::nullopt;
            value = value * 256 + octet;
        }
    } else {
        // The "::" marks a run of zero groups. For fc00:: the head is the single group fc00 and
        // the tail is empty.
        const QStringList halves = address.split(QStringLiteral("::"));
        QStringList groups = halves.value(0).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QStringList tail = halves.size() > 1
                                     ? halves.value(1).split(QLatin1Char(':'), Qt::SkipEmptyParts)
                                     : QStringList();
        // Zeros go in between head and tail until there are eight groups, so fc00:: becomes fc00
        // followed by seven zeros.
        while (groups.size() + tail.size() < 8)
            groups << QStringLiteral("0");
        groups += tail;
        // Padding guarantees at least eight groups, so this rejects addresses with more.
        if (groups.size() != 8)
            return std::nullopt;
        // The first four groups make up the 64-bit value: fc00:: gives 0xfc00 * 2^48.
        for (int i = 0; i < 4; ++i)
            value = value * 65536 + groups[i].toUInt(&ok, 16);
        // The lower 64 bits are not stored, so an address with anything set there is rejected
        // rather than silently cut.
        for (int i = 4; i < 8; ++i) {
            if (groups[i].toUInt(&ok, 16) != 0)
                return std::nullopt;
        }
    }
    // The 1 is widened before the shift because a /0 in the IPv6 space shifts by 64, which a
    // 64-bit type does not allow. A /8 in the IPv4 space gives 2^24 addresses, a /32 gives one.
    const unsigned __int128 size = static_cast<unsigned __int128>(1) << (width - prefix);
    return Block{value, size, prefix};
}

// One address family as the test sees it: the size of its space in bits, the ranges that must be
// absent from the list, and how many list entries belong to it.
struct Family
{
    const char *name;
    int width;
    QList<QString> excluded;
    int expectedCount;
};

} // namespace

TEST(PublicCidrList, CoversExactlyThePublicSpace)
{
    const Family families[] = {
        {"IPv4",
         32,
         {"0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
          "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32"},
         74},
        {"IPv6", 64, {"fc00::/7", "fe80::/10", "ff00::/8"}, 8},
    };
    const QList<QString> &list = publicCidrList();
    // The loops below index the list up to 74 + 8 entries, so a different size has to end the test
    // here.
    ASSERT_EQ(list.size(), 82);
    qsizetype offset = 0;
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        std::vector<Block> blocks;
        for (qsizetype i = offset; i < offset + family.expectedCount; ++i) {
            const std::optional<Block> block = parseBlock(list[i], family.width);
            ASSERT_TRUE(block) << list[i].toStdString();
            EXPECT_EQ(block->start % block->size, 0u) << "unaligned " << list[i].toStdString();
            blocks.push_back(*block);
        }
        // Moves to the next family's slice: entries 0 to 73 are IPv4, 74 to 81 IPv6.
        offset += family.expectedCount;
        // Ascending and disjoint as listed.
        for (size_t i = 1; i < blocks.size(); ++i)
            EXPECT_GE(blocks[i].start, blocks[i - 1].start + blocks[i - 1].size) << i;

        std::vector<Block> excluded;
        for (const QString &cidr : family.excluded)
            excluded.push_back(*parseBlock(cidr, family.width));
        // Listed and excluded blocks together tile the whole space with no overlap.
        std::vector<Block> all = blocks;
        all.insert(all.end(), excluded.begin(), excluded.end());
        std::sort(all.begin(), all.end(),
                  [](const Block &a, const Block &b) { return a.start < b.start; });
        unsigned __int128 next = 0;
        for (const Block &block : all) {
            EXPECT_EQ(block.start, next) << "gap or overlap";
            next = block.start + block.size;
        }
        // The loop cannot see a gap at the top of the space, so the end of the last block is
        // compared with the size of the space.
        EXPECT_EQ(next, static_cast<unsigned __int128>(1) << family.width);
        // Smallest such set: no block could be widened, since its parent always meets an
        // excluded block.
        for (const Block &block : blocks) {
            const unsigned __int128 parentSize = block.size * 2;
            const unsigned __int128 parentStart = block.start - block.start % parentSize;
            const bool meetsExcluded =
                std::any_of(excluded.begin(), excluded.end(), [&](const Block &e) {
                    // Two half-open ranges overlap when each starts before the other ends; blocks
                    // that merely touch do not count.
                    return e.start < parentStart + parentSize && parentStart < e.start + e.size;
                });
            EXPECT_TRUE(meetsExcluded) << "block at prefix " << block.prefix << " could be merged";
        }
    }
}

// ---- Call parameters -----------------------------------------------------------------------

TEST(CallParameters, ChangeProxyForms)
{
    const ChangeProxyParams params{QStringLiteral("GLOBAL"), QStringLiteral("香港 01")};
    EXPECT_EQ(params.toJson().toJsonText(),
              QByteArray(R"({"group-name":"GLOBAL","proxy-name":"香港 01"})"));
    EXPECT_EQ(params.toText(),
              QStringLiteral("ChangeProxyParams(groupName: GLOBAL, proxyName: 香港 01)"));
    EXPECT_EQ(qHash(params), qHash(ChangeProxyParams{params}));
    EXPECT_NE(params, (ChangeProxyParams{QStringLiteral("GLOBAL"), QStringLiteral("x")}));
}

TEST(CallParameters, ExtendedParamsForms)
{
    // The fields not set here show their defaults in the output; is-compatible is the one flag
    // that is true by default.
    ConfigExtendedParams a;
    a.isPatch = true;
    a.selectedMap = {{"g1", "n1"}, {"g2", "n2"}};
    a.testUrl = QStringLiteral("https://t/204");
    EXPECT_EQ(
        a.toJson().toJsonText(),
        QByteArray(
            R"({"is-patch":true,"is-compatible":true,"selected-map":{"g1":"n1","g2":"n2"},)"
            R"("override-dns":false,"test-url":"https://t/204","only-statistics-proxy":false})"));
    EXPECT_EQ(a.toText(),
              QStringLiteral("ConfigExtendedParams(isPatch: true, isCompatible: true, selectedMap: "
                             "{g1: n1, g2: n2}, overrideDns: false, testUrl: https://t/204, "
                             "onlyStatisticsProxy: false)"));
    ConfigExtendedParams b = a;
    // As with the Dns policy, the order of the selected entries must affect neither equality nor
    // the hash.
    b.selectedMap = {{"g2", "n2"}, {"g1", "n1"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(CallParameters, UpdateConfigHoldsTheLiveHolder)
{
    ClashConfig config;
    // Holds the same values as config but is a different object. Parameters pointing at it must
    // compare unequal, because the holder is compared by identity.
    ClashConfig twin;
    const UpdateConfigParams params{QString(), &config, ConfigExtendedParams{}};
    EXPECT_EQ(params, (UpdateConfigParams{QString(), &config, ConfigExtendedParams{}}));
    EXPECT_EQ(qHash(params), qHash(UpdateConfigParams{QString(), &config, ConfigExtendedParams{}}));
    EXPECT_NE(params, (UpdateConfigParams{QString(), &twin, ConfigExtendedParams{}}));

    // The JSON is formed from what the holder holds when it is written.
    config.setMixedPort(8000);
    const JsonValue json = params.toJson();
    QList<QString> keys;
    for (const auto &member : json.toObject())
        keys << member.first;
    EXPECT_EQ(keys, (QList<QString>{"profile-id", "config", "params"}));
    // A null QString is written as an empty JSON string, not as null.
    EXPECT_EQ(json.value(QStringLiteral("profile-id")), JsonValue(""));
    EXPECT_EQ(json.value(QStringLiteral("config")), config.toJson());
    EXPECT_EQ(json.value(QStringLiteral("config")).toObject().size(), 21u);
    EXPECT_EQ(json.value(QStringLiteral("config")).value(QStringLiteral("mixed-port")),
              JsonValue(8000));
    EXPECT_TRUE(json.value(QStringLiteral("config")).value(QStringLiteral("tun")).isObject());
    EXPECT_EQ(json.value(QStringLiteral("params")).value(QStringLiteral("is-compatible")),
              JsonValue(true));
    EXPECT_TRUE(params.toText().startsWith(
        QStringLiteral("UpdateConfigParams(profileId: , config: ClashConfig{_mixedPort: 8000, ")));
    // A request that outlives the holder writes null rather than reading freed memory.
    auto shortLived = std::make_unique<ClashConfig>();
    const UpdateConfigParams orphan{QStringLiteral("p"), shortLived.get(), ConfigExtendedParams{}};
    shortLived.reset();
    EXPECT_TRUE(orphan.toJson().value(QStringLiteral("config")).isNull());

    // This is the first request again, whose holder still exists. Together with the earlier check
    // of the start, it pins both ends of the text without repeating the whole holder.
    EXPECT_TRUE(params.toText().endsWith(
        QStringLiteral("_hosts: {}}, params: ConfigExtendedParams(isPatch: false, isCompatible: "
                       "true, selectedMap: {}, overrideDns: false, testUrl: , "
                       "onlyStatisticsProxy: false))")));
}
