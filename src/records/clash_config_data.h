#pragma once

#include "records/dns.h"
#include "records/enums.h"
#include "records/geo_x_url.h"
#include "records/record.h"
#include "records/tun.h"

#include <memory>

namespace talv {

// The rules of the core configuration, held through a shared pointer: the holder tells "the same
// list object" (no change) from "a new list" (a change, whatever its elements).
using RuleList = std::shared_ptr<const QList<QString>>;

// The values of ClashConfig, in field order, with their JSON form. The holder (clash_config.h)
// owns one of these and adds change notification; the record itself is never shown as a value.
struct ClashConfigData final
{
    qint64 mixedPort = 7790;
    bool allowLan = false;
    bool ipv6 = true;
    QString geodataLoader = QStringLiteral("memconservative");
    LogLevel logLevel = LogLevel::info;
    QString externalController;
    Mode mode = Mode::rule;
    FindProcessMode findProcessMode = FindProcessMode::off;
    qint64 keepAliveInterval = 30;
    bool unifiedDelay = true;
    bool tcpConcurrent = false;
    Tun tun;
    Dns dns;
    OrderedMap<QString, QString> geoXUrl = defaultGeoXUrl();
    RuleList rules = std::make_shared<const QList<QString>>();
    std::optional<QString> globalRealUa;
    OrderedMap<QString, QString> hosts;
    QList<QString> includeRouteAddress;
    RouteMode routeMode = RouteMode::config;

    static constexpr const char *recordName = "ClashConfig";
    // Field order: the text form (which leaves out the last two fields).
    static const auto &fields();
    // The writer's key order, with the two computed keys "global-ua" and "route-address".
    static const auto &jsonFields();

    // "TalveroApp/v<application version> Platform/windows", formed anew on each call.
    static QString defaultUserAgent();
    [[nodiscard]] QString globalUa() const { return globalRealUa.value_or(defaultUserAgent()); }
    // includeRouteAddress with the config route mode, else the fixed public list.
    [[nodiscard]] QList<QString> routeAddress() const;

private:
    static Dns readDns(const QJsonValue &json, unsigned flags);
    // A port the core can listen on: 1-65535.
    static qint64 readPort(const QJsonValue &json, unsigned flags);
    static JsonValue writeGlobalUa(const ClashConfigData &data);
    static JsonValue writeRouteAddress(const ClashConfigData &data);
};

inline const auto &ClashConfigData::fields()
{
    using D = ClashConfigData;
    static const auto list = std::make_tuple(
        field(&D::mixedPort, "mixedPort"), field(&D::allowLan, "allowLan"), field(&D::ipv6, "ipv6"),
        field(&D::geodataLoader, "geodataLoader"), field(&D::logLevel, "logLevel"),
        field(&D::externalController, "externalController"), field(&D::mode, "mode"),
        field(&D::findProcessMode, "findProcessMode"),
        field(&D::keepAliveInterval, "keepAliveInterval"), field(&D::unifiedDelay, "unifiedDelay"),
        field(&D::tcpConcurrent, "tcpConcurrent"), field(&D::tun, "tun"), field(&D::dns, "dns"),
        field(&D::geoXUrl, "geoXUrl"), field(&D::rules, "rules"),
        field(&D::globalRealUa, "globalRealUa"), field(&D::hosts, "hosts"),
        field(&D::includeRouteAddress, "includeRouteAddress").notInText(),
        field(&D::routeMode, "routeMode").notInText());
    return list;
}

inline const auto &ClashConfigData::jsonFields()
{
    using D = ClashConfigData;
    static const auto list = std::make_tuple(
        field(&D::mixedPort, "mixedPort").withKey("mixed-port").truncate().readWith(&D::readPort),
        field(&D::mode, "mode").orDefault(Mode::rule),
        field(&D::findProcessMode, "findProcessMode")
            .withKey("find-process-mode")
            .orDefault(FindProcessMode::off),
        field(&D::allowLan, "allowLan").withKey("allow-lan").required(),
        field(&D::logLevel, "logLevel").withKey("log-level").orDefault(LogLevel::info),
        field(&D::externalController, "externalController").withKey("external-controller"),
        field(&D::keepAliveInterval, "keepAliveInterval").withKey("keep-alive-interval").truncate(),
        field(&D::ipv6, "ipv6").orDefault(false),
        field(&D::geodataLoader, "geodataLoader").withKey("geodata-loader"),
        field(&D::unifiedDelay, "unifiedDelay").withKey("unified-delay").orDefault(false),
        field(&D::tcpConcurrent, "tcpConcurrent").withKey("tcp-concurrent"),
        field(&D::tun, "tun").required(), field(&D::dns, "dns").required().readWith(&D::readDns),
        field(&D::rules, "rules").required(), computed<D>("global-ua", &D::writeGlobalUa),
        field(&D::globalRealUa, "globalRealUa").withKey("global-real-ua"),
        field(&D::geoXUrl, "geoXUrl").withKey("geox-url"), field(&D::hosts, "hosts"),
        computed<D>("route-address", &D::writeRouteAddress),
        field(&D::includeRouteAddress, "includeRouteAddress").withKey("include-route-address"),
        field(&D::routeMode, "routeMode").withKey("route-mode").orDefault(RouteMode::config));
    return list;
}

} // namespace talv
