#include "profile.h"

#include "engine_config.h"
#include "yaml_reader.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace talvcore {

namespace {

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString groupType(const QString &kind)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("select"), QStringLiteral("Selector")},
        {QStringLiteral("url-test"), QStringLiteral("URLTest")},
        {QStringLiteral("fallback"), QStringLiteral("Fallback")},
        {QStringLiteral("load-balance"), QStringLiteral("LoadBalance")}};
    return types.value(kind);
}

// Rule types the core matches; GEOIP matches the private ranges only ("LAN", "PRIVATE").
bool ruleTypeKnown(const QString &type)
{
    static const QSet<QString> known{
        QStringLiteral("DOMAIN"),         QStringLiteral("DOMAIN-SUFFIX"),
        QStringLiteral("DOMAIN-KEYWORD"), QStringLiteral("IP-CIDR"),
        QStringLiteral("IP-CIDR6"),       QStringLiteral("DST-PORT"),
        QStringLiteral("GEOIP"),          QStringLiteral("MATCH")};
    return known.contains(type);
}

} // namespace

Result<Profile> Profile::parse(const QByteArray &yaml)
{
    auto fail = [](const QString &message) { return Result<Profile>::failure(message); };
    static const QSet<QString> keys{QStringLiteral("proxies"), QStringLiteral("proxy-groups"),
                                    QStringLiteral("rules"), QStringLiteral("mixed-port"),
                                    QStringLiteral("mode")};
    const Result<QJsonObject> read = YamlReader::readMapping(yaml, keys, YamlReader::Limits{});
    if (!read)
        return fail(read.error());
    const QJsonObject &document = *read;

    Profile profile;
    profile.mixedPort = document.value(QStringLiteral("mixed-port")).toInt();
    QSet<QString> names{QStringLiteral("DIRECT"), QStringLiteral("REJECT"),
                        QStringLiteral("GLOBAL")};
    QSet<QString> dropped;

    const QJsonValue proxies = document.value(QStringLiteral("proxies"));
    if (!proxies.isUndefined() && !proxies.isNull() && !proxies.isArray())
        return fail(QStringLiteral("\"proxies\" is not a list"));
    int index = 0;
    for (const QJsonValue &item : proxies.toArray()) {
        ++index;
        const QJsonObject fields = item.toObject();
        const QString name = textOf(fields.value(QStringLiteral("name")));
        if (!item.isObject() || name.isEmpty())
            return fail(QStringLiteral("proxy %1: no name").arg(index));
        if (names.contains(name))
            return fail(
                QStringLiteral("proxy %1: the name \"%2\" is used twice").arg(index).arg(name));
        names.insert(name);
        ProfileNode node{name, textOf(fields.value(QStringLiteral("type"))), fields, {}};
        const EngineConfig::Outbound outbound = EngineConfig::outbound(node);
        if (!outbound.settings) {
            if (outbound.malformed)
                return fail(QStringLiteral("proxy \"%1\": %2").arg(name, outbound.problem));
            profile.skipped.append(
                QStringLiteral("proxy \"%1\" skipped: %2").arg(name, outbound.problem));
            dropped.insert(name);
            continue;
        }
        node.outbound = *outbound.settings;
        profile.nodes.append(node);
    }

    const QJsonValue groups = document.value(QStringLiteral("proxy-groups"));
    if (!groups.isUndefined() && !groups.isNull() && !groups.isArray())
        return fail(QStringLiteral("\"proxy-groups\" is not a list"));
    index = 0;
    for (const QJsonValue &item : groups.toArray()) {
        ++index;
        const QJsonObject fields = item.toObject();
        const QString name = textOf(fields.value(QStringLiteral("name")));
        if (!item.isObject() || name.isEmpty())
            return fail(QStringLiteral("proxy group %1: no name").arg(index));
        if (names.contains(name))
            return fail(QStringLiteral("proxy group %1: the name \"%2\" is used twice")
                            .arg(index)
                            .arg(name));
        names.insert(name);
        const QString kind = textOf(fields.value(QStringLiteral("type")));
        ProfileGroup group;
        group.name = name;
        group.type = groupType(kind);
        if (group.type.isEmpty()) {
            profile.skipped.append(
                QStringLiteral("proxy group \"%1\" skipped: type \"%2\" is not supported")
                    .arg(name, kind));
            dropped.insert(name);
            continue;
        }
        for (const QJsonValue &member : fields.value(QStringLiteral("proxies")).toArray())
            group.members.append(textOf(member));
        if (fields.contains(QStringLiteral("use")))
            profile.skipped.append(
                QStringLiteral("proxy group \"%1\": proxy providers (\"use\") are not supported")
                    .arg(name));
        group.testUrl = textOf(fields.value(QStringLiteral("url")));
        group.hidden = fields.value(QStringLiteral("hidden")).toBool();
        group.icon = textOf(fields.value(QStringLiteral("icon")));
        profile.groups.append(group);
    }
    // Members: every name must exist; members that were dropped leave the group.
    for (ProfileGroup &group : profile.groups) {
        QStringList kept;
        for (const QString &member : group.members) {
            if (dropped.contains(member)) {
                profile.skipped.append(QStringLiteral("proxy group \"%1\": member \"%2\" left out")
                                           .arg(group.name, member));
                continue;
            }
            if (!names.contains(member) || member == QLatin1String("GLOBAL"))
                return fail(
                    QStringLiteral("proxy group \"%1\": \"%2\" not found").arg(group.name, member));
            kept.append(member);
        }
        group.members = kept;
    }

    const QJsonValue rules = document.value(QStringLiteral("rules"));
    if (!rules.isUndefined() && !rules.isNull() && !rules.isArray())
        return fail(QStringLiteral("\"rules\" is not a list"));
    index = 0;
    for (const QJsonValue &item : rules.toArray()) {
        ++index;
        const QString text = textOf(item);
        QStringList parts = text.split(QLatin1Char(','));
        for (QString &part : parts)
            part = part.trimmed();
        ProfileRule rule;
        rule.text = text;
        rule.type = parts.value(0).toUpper();
        if (rule.type == QLatin1String("FINAL"))
            rule.type = QStringLiteral("MATCH");
        if (rule.type == QLatin1String("MATCH")) {
            rule.target = parts.value(1);
        } else {
            rule.value = parts.value(1);
            rule.target = parts.value(2);
        }
        if (rule.target.isEmpty())
            return fail(QStringLiteral("rule %1 \"%2\": no target").arg(index).arg(text));
        if (!ruleTypeKnown(rule.type)) {
            profile.skipped.append(QStringLiteral("rule \"%1\" skipped: type %2 is not supported")
                                       .arg(text, rule.type));
            continue;
        }
        if (rule.type == QLatin1String("GEOIP") && rule.value.toUpper() != QLatin1String("LAN") &&
            rule.value.toUpper() != QLatin1String("PRIVATE")) {
            profile.skipped.append(
                QStringLiteral("rule \"%1\" skipped: country lookups are not supported").arg(text));
            continue;
        }
        if (dropped.contains(rule.target)) {
            profile.skipped.append(
                QStringLiteral("rule \"%1\" skipped: \"%2\" was left out").arg(text, rule.target));
            continue;
        }
        if (!names.contains(rule.target))
            return fail(QStringLiteral("rule %1 \"%2\": proxy \"%3\" not found")
                            .arg(index)
                            .arg(text, rule.target));
        profile.rules.append(rule);
    }
    return profile;
}

const ProfileNode *Profile::node(const QString &name) const
{
    for (const ProfileNode &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

const ProfileGroup *Profile::group(const QString &name) const
{
    for (const ProfileGroup &g : groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

} // namespace talvcore
