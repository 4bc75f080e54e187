#include "router.h"

#include <QJsonArray>

namespace talvcore {

namespace {

const QString direct = QStringLiteral("DIRECT");
const QString reject = QStringLiteral("REJECT");
const QString global = QStringLiteral("GLOBAL");

QString displayType(const QString &kind)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("ss"), QStringLiteral("Shadowsocks")},
        {QStringLiteral("vmess"), QStringLiteral("Vmess")},
        {QStringLiteral("trojan"), QStringLiteral("Trojan")},
        {QStringLiteral("socks5"), QStringLiteral("Socks5")},
        {QStringLiteral("http"), QStringLiteral("Http")}};
    return types.value(kind, kind);
}

bool isPrivate(const QHostAddress &address)
{
    static const QList<QPair<QHostAddress, int>> ranges{
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("::1/128")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10"))};
    for (const auto &range : ranges)
        if (address.isInSubnet(range))
            return true;
    return false;
}

} // namespace

void Router::setProfile(const Profile &profile)
{
    m_profile = profile;
    // Choices of groups that are gone, or of members a group no longer has, are dropped.
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        const QStringList members = it.key() == global          ? globalMembers()
                                    : m_profile.group(it.key()) ? m_profile.group(it.key())->members
                                                                : QStringList{};
        if (members.contains(it.value()))
            ++it;
        else
            it = m_selected.erase(it);
    }
}

Result<> Router::select(const QString &group, const QString &proxy)
{
    const ProfileGroup *entry = m_profile.group(group);
    if (entry && entry->type != QLatin1String("Selector"))
        return Result<>::failure(
            QStringLiteral("group \"%1\" is of type %2 and chooses its member by itself")
                .arg(group, entry->type));
    const QStringList members = group == global ? globalMembers()
                                : entry         ? entry->members
                                                : QStringList{};
    if (!members.contains(proxy))
        return Result<>::failure(
            QStringLiteral("group \"%1\" has no member \"%2\"").arg(group, proxy));
    m_selected.insert(group, proxy);
    return {};
}

int Router::delay(const ProfileGroup &group, const QString &member, int unknown) const
{
    const QString &url = group.testUrl.isEmpty() ? m_testUrl : group.testUrl;
    return m_delays.value(member + QLatin1Char('\n') + url, unknown);
}

QStringList Router::globalMembers() const
{
    QStringList names;
    for (const ProfileGroup &g : m_profile.groups)
        names.append(g.name);
    for (const ProfileNode &n : m_profile.nodes)
        names.append(n.name);
    names << direct << reject;
    return names;
}

QString Router::now(const QString &group) const
{
    if (group == global)
        return m_selected.value(global, globalMembers().constFirst());
    const ProfileGroup *entry = m_profile.group(group);
    if (!entry || entry->members.isEmpty())
        return {};
    if (entry->type == QLatin1String("URLTest")) {
        QString best = entry->members.constFirst();
        int bestDelay = -1;
        for (const QString &member : entry->members) {
            const int measured = delay(*entry, member, -1);
            if (measured >= 0 && (bestDelay < 0 || measured < bestDelay)) {
                best = member;
                bestDelay = measured;
            }
        }
        return best;
    }
    if (entry->type == QLatin1String("Fallback")) {
        for (const QString &member : entry->members)
            if (delay(*entry, member, 0) >= 0)
                return member;
        return entry->members.constFirst();
    }
    if (entry->type == QLatin1String("Selector") && m_selected.contains(group))
        return m_selected.value(group);
    return entry->members.constFirst();
}

Router::Route Router::resolve(const QString &name) const
{
    QString current = name;
    QString chain = name;
    for (int depth = 0; depth < 16; ++depth) {
        if (current == direct)
            return {Route::Kind::direct, -1, chain};
        if (current == reject)
            return {Route::Kind::reject, -1, chain};
        for (qsizetype i = 0; i < m_profile.nodes.size(); ++i)
            if (m_profile.nodes[i].name == current)
                return {Route::Kind::node, int(i), chain};
        const QString next = now(current);
        if (next.isEmpty())
            return {Route::Kind::reject, -1, chain + QStringLiteral(" (empty group)")};
        chain += QStringLiteral(" -> ") + next;
        current = next;
    }
    return {Route::Kind::reject, -1, chain + QStringLiteral(" (groups form a loop)")};
}

Router::Route Router::route(const QString &host, quint16 port) const
{
    if (m_mode == Mode::direct)
        return {Route::Kind::direct, -1, QStringLiteral("direct mode")};
    if (m_mode == Mode::global) {
        Route r = resolve(global);
        r.why = QStringLiteral("global mode: ") + r.why;
        return r;
    }
    const QHostAddress address(host);
    for (const ProfileRule &rule : m_profile.rules) {
        if (matches(rule, host, address, port)) {
            Route r = resolve(rule.target);
            r.why = rule.text + QStringLiteral(": ") + r.why;
            return r;
        }
    }
    return {Route::Kind::direct, -1, QStringLiteral("no rule matched")};
}

bool Router::matches(const ProfileRule &rule, const QString &host, const QHostAddress &address,
                     quint16 port)
{
    const QString &type = rule.type;
    if (type == QLatin1String("MATCH"))
        return true;
    if (type == QLatin1String("DST-PORT"))
        return rule.value.toUInt() == port;
    if (type == QLatin1String("IP-CIDR") || type == QLatin1String("IP-CIDR6")) {
        const auto subnet = QHostAddress::parseSubnet(rule.value);
        return !address.isNull() && subnet.second >= 0 && address.isInSubnet(subnet);
    }
    if (type == QLatin1String("GEOIP"))
        return !address.isNull() && isPrivate(address);
    if (!address.isNull())
        return false; // the domain rules match names only
    const QString &value = rule.value;
    if (type == QLatin1String("DOMAIN"))
        return host.compare(value, Qt::CaseInsensitive) == 0;
    if (type == QLatin1String("DOMAIN-SUFFIX"))
        return host.endsWith(value, Qt::CaseInsensitive) &&
               (host.size() == value.size() || host.at(host.size() - value.size() - 1) == u'.');
    if (type == QLatin1String("DOMAIN-KEYWORD"))
        return host.contains(value, Qt::CaseInsensitive);
    return false;
}

QJsonObject Router::proxies() const
{
    QJsonObject all;
    all.insert(direct, QJsonObject{{QStringLiteral("name"), direct},
                                   {QStringLiteral("type"), QStringLiteral("Direct")}});
    all.insert(reject, QJsonObject{{QStringLiteral("name"), reject},
                                   {QStringLiteral("type"), QStringLiteral("Reject")}});
    for (const ProfileNode &n : m_profile.nodes)
        all.insert(n.name, QJsonObject{{QStringLiteral("name"), n.name},
                                       {QStringLiteral("type"), displayType(n.kind)}});
    for (const ProfileGroup &g : m_profile.groups) {
        QJsonObject entry{{QStringLiteral("name"), g.name},
                          {QStringLiteral("type"), g.type},
                          {QStringLiteral("all"), QJsonArray::fromStringList(g.members)},
                          {QStringLiteral("hidden"), g.hidden},
                          {QStringLiteral("icon"), g.icon}};
        const QString current = now(g.name);
        if (!current.isEmpty())
            entry.insert(QStringLiteral("now"), current);
        if (!g.testUrl.isEmpty())
            entry.insert(QStringLiteral("testUrl"), g.testUrl);
        all.insert(g.name, entry);
    }
    all.insert(global,
               QJsonObject{{QStringLiteral("name"), global},
                           {QStringLiteral("type"), QStringLiteral("Selector")},
                           {QStringLiteral("now"), now(global)},
                           {QStringLiteral("all"), QJsonArray::fromStringList(globalMembers())},
                           {QStringLiteral("icon"), QString()}});
    return all;
}

} // namespace talvcore
