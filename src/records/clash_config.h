#pragma once

#include "records/clash_config_data.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace talv {

// The proxy-core configuration as a change-notifying holder. Each setter assigns and emits
// changed() once only when the value really differs; `rules` counts as changed whenever another
// list object is set, whatever its elements. There is no value equality: two holders are equal
// only when they are the same object.
class ClashConfig final : public QObject
{
    Q_OBJECT

public:
    explicit ClashConfig(QObject *parent = nullptr);
    ~ClashConfig() override;

    // Reads the core's JSON form; throws RecordError (see ClashConfigData::jsonFields).
    static std::unique_ptr<ClashConfig> fromJson(const QJsonObject &object);
    // The 21 keys in the core's order.
    [[nodiscard]] JsonValue toJson() const { return records::toJson(m_data); }
    // "ClashConfig{_mixedPort: 7790, ..., _hosts: {}}".
    [[nodiscard]] QString toText() const;
    // A new holder with these values (lists and maps shared), without observers.
    [[nodiscard]] std::unique_ptr<ClashConfig> copy() const;

    [[nodiscard]] const ClashConfigData &data() const { return m_data; }
    static QString defaultUserAgent() { return ClashConfigData::defaultUserAgent(); }
    [[nodiscard]] QString globalUa() const { return m_data.globalUa(); }
    [[nodiscard]] QList<QString> routeAddress() const { return m_data.routeAddress(); }

    [[nodiscard]] qint64 mixedPort() const { return m_data.mixedPort; }
    [[nodiscard]] bool allowLan() const { return m_data.allowLan; }
    [[nodiscard]] bool ipv6() const { return m_data.ipv6; }
    [[nodiscard]] const QString &geodataLoader() const { return m_data.geodataLoader; }
    [[nodiscard]] LogLevel logLevel() const { return m_data.logLevel; }
    [[nodiscard]] const QString &externalController() const { return m_data.externalController; }
    [[nodiscard]] Mode mode() const { return m_data.mode; }
    [[nodiscard]] FindProcessMode findProcessMode() const { return m_data.findProcessMode; }
    [[nodiscard]] qint64 keepAliveInterval() const { return m_data.keepAliveInterval; }
    [[nodiscard]] bool unifiedDelay() const { return m_data.unifiedDelay; }
    [[nodiscard]] bool tcpConcurrent() const { return m_data.tcpConcurrent; }
    [[nodiscard]] const Tun &tun() const { return m_data.tun; }
    [[nodiscard]] const Dns &dns() const { return m_data.dns; }
    [[nodiscard]] const OrderedMap<QString, QString> &geoXUrl() const { return m_data.geoXUrl; }
    [[nodiscard]] const RuleList &rules() const { return m_data.rules; }
    [[nodiscard]] const std::optional<QString> &globalRealUa() const { return m_data.globalRealUa; }
    [[nodiscard]] const OrderedMap<QString, QString> &hosts() const { return m_data.hosts; }
    [[nodiscard]] const QList<QString> &includeRouteAddress() const
    {
        return m_data.includeRouteAddress;
    }
    [[nodiscard]] RouteMode routeMode() const { return m_data.routeMode; }

    void setMixedPort(qint64 value);
    void setAllowLan(bool value);
    void setIpv6(bool value);
    void setGeodataLoader(const QString &value);
    void setLogLevel(LogLevel value);
    void setExternalController(const QString &value);
    void setMode(Mode value);
    void setFindProcessMode(FindProcessMode value);
    void setKeepAliveInterval(qint64 value);
    void setUnifiedDelay(bool value);
    void setTcpConcurrent(bool value);
    void setTun(const Tun &value);
    void setDns(const Dns &value);
    void setGeoXUrl(const OrderedMap<QString, QString> &value);
    // Compared by identity: the list object that the field holds changes nothing. No list (null)
    // sets a new empty one.
    void setRules(const RuleList &value);
    // A new list object, so this always notifies.
    void setRules(QList<QString> value);
    void setGlobalRealUa(const std::optional<QString> &value);
    void setHosts(const OrderedMap<QString, QString> &value);
    void setIncludeRouteAddress(const QList<QString> &value);
    void setRouteMode(RouteMode value);

    // Sets every field through its setter.
    void assign(const ClashConfigData &data);

signals:
    void changed();

private:
    template <class T> void update(T ClashConfigData::*member, const T &value);

    ClashConfigData m_data;
};

// The identity hash of the holder.
size_t qHash(const ClashConfig &config, size_t seed = 0);

// A reference to the live holder, as UpdateConfigParams keeps it: written and shown through the
// holder's forms, compared and hashed by identity. It goes null, and is written as null, when
// the holder is destroyed first.
using ClashConfigRef = QPointer<const ClashConfig>;

template <> struct JsonCodec<ClashConfigRef>
{
    static JsonValue write(const ClashConfigRef &v) { return v ? v->toJson() : JsonValue(); }
    static void text(QString &out, const ClashConfigRef &v)
    {
        out += v ? v->toText() : QStringLiteral("null");
    }
    static size_t hash(const ClashConfigRef &v, size_t seed)
    {
        return hashCombine(seed, std::hash<const void *>()(v.data()));
    }
};

} // namespace talv
