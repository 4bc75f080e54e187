#include "profile.h"

#include "engine_config.h"
#include "yaml_reader.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace talvcore {

namespace {

QString groupType(const QString &kind)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("select"), QStringLiteral("Selector")},
        {QStringLiteral("url-test"), QStringLiteral("URLTest")},
        {QStringLiteral("fallback"), QStringLiteral("Fallback")},
        {QStringLiteral("load-balance"), QStringLiteral("LoadBalance")}};
    return types.value(kind);
}

// Whether `written` is `type` (upper case ASCII) but for the case of its ASCII letters.
bool sameUpper(QStringView written, QStringView type)
{
    if (written.size() != type.size())
        return false;
    for (qsizetype i = 0; i < written.size(); ++i) {
        char16_t c = written[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != type[i].unicode())
            return false;
    }
    return true;
}

struct RuleType
{
    QString name; // upper case
    bool known = false;
};

// The type a rule names, upper case. The core matches the known ones; GEOIP matches the private
// ranges only ("LAN", "PRIVATE"). "FINAL" is another name of "MATCH".
RuleType ruleType(QStringView written)
{
    static const QStringList known{QStringLiteral("DOMAIN-SUFFIX"),  QStringLiteral("DOMAIN"),
                                   QStringLiteral("DOMAIN-KEYWORD"), QStringLiteral("IP-CIDR"),
                                   QStringLiteral("IP-CIDR6"),       QStringLiteral("DST-PORT"),
                                   QStringLiteral("GEOIP"),          QStringLiteral("MATCH")};
    // Rules are read by the hundred thousand: an ASCII name is compared as it stands; any other
    // is put in upper case first, by the rules of Unicode.
    QString upper;
    for (const QChar c : written) {
        if (c.unicode() >= 0x80) {
            upper = written.toString().toUpper();
            written = upper;
            break;
        }
    }
    for (const QString &type : known)
        if (sameUpper(written, type))
            return {type, true};
    if (sameUpper(written, u"FINAL"))
        return {known.last(), true};
    return {upper.isNull() ? written.toString().toUpper() : upper, false};
}

} // namespace

Result<Profile> Profile::parse(const QByteArray &yaml)
{
    auto fail = [](const QString &message) { return Result<Profile>::failure(message); };
    static const QSet<QString> keys{QStringLiteral("proxies"), QStringLiteral("proxy-groups"),
                                    QStringLiteral("rules"), QStringLiteral("mixed-port"),
                                    QStringLiteral("mode")};
    // The rules, by far the most entries of a large profile, are read as a list of texts.
    static const QSet<QString> textLists{QStringLiteral("rules")};
    const Result<YamlReader::Mapping> read =
        YamlReader::readMapping(yaml, keys, YamlReader::Limits{}, textLists);
    if (!read)
        return fail(read.error());
    const QJsonObject &document = read->values;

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
        const QString name = YamlReader::text(fields.value(QStringLiteral("name")));
        if (!item.isObject() || name.isEmpty())
            return fail(QStringLiteral("proxy %1: no name").arg(index));
        if (names.contains(name))
            return fail(
                QStringLiteral("proxy %1: the name \"%2\" is used twice").arg(index).arg(name));
        names.insert(name);
        ProfileNode node{name, YamlReader::text(fields.value(QStringLiteral("type"))), fields, {}};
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
        const QString name = YamlReader::text(fields.value(QStringLiteral("name")));
        if (!item.isObject() || name.isEmpty())
            return fail(QStringLiteral("proxy group %1: no name").arg(index));
        if (names.contains(name))
            return fail(QStringLiteral("proxy group %1: the name \"%2\" is used twice")
                            .arg(index)
                            .arg(name));
        names.insert(name);
        const QString kind = YamlReader::text(fields.value(QStringLiteral("type")));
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
            group.members.append(YamlReader::text(member));
        if (fields.contains(QStringLiteral("use")))
            profile.skipped.append(
                QStringLiteral("proxy group \"%1\": proxy providers (\"use\") are not supported")
                    .arg(name));
        group.testUrl = YamlReader::text(fields.value(QStringLiteral("url")));
        group.hidden = fields.value(QStringLiteral("hidden")).toBool();
        group.icon = YamlReader::text(fields.value(QStringLiteral("icon")));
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

    QStringList ruleTexts = read->texts.value(QStringLiteral("rules"));
    const QJsonValue rules = document.value(QStringLiteral("rules"));
    if (!rules.isUndefined() && !rules.isNull() && !rules.isArray())
        return fail(QStringLiteral("\"rules\" is not a list"));
    // A list read whole (one with an anchor) is the same list of texts.
    for (const QJsonValue &item : rules.toArray())
        ruleTexts.append(YamlReader::text(item));
    index = 0;
    profile.rules.reserve(ruleTexts.size());
    for (const QString &text : std::as_const(ruleTexts)) {
        ++index;
        // "TYPE,value,target" ("MATCH,target"), each part trimmed; parts past those are options.
        QStringView rest(text);
        auto part = [&rest] {
            const qsizetype comma = rest.indexOf(u',');
            const QStringView found = comma < 0 ? rest : rest.first(comma);
            rest = comma < 0 ? QStringView() : rest.sliced(comma + 1);
            return found.trimmed();
        };
        const RuleType type = ruleType(part());
        ProfileRule rule;
        rule.text = text;
        rule.type = type.name;
        if (rule.type != QLatin1String("MATCH"))
            rule.value = part().toString();
        rule.target = part().toString();
        if (rule.target.isEmpty())
            return fail(QStringLiteral("rule %1 \"%2\": no target").arg(index).arg(text));
        if (!type.known) {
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
