#include "core_bridge/core_replies.h"

#include "records/record.h"
#include "records/record_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <string>

namespace talv {

namespace {

QJsonValue parseJson(const QString &text)
{
    QJsonParseError error{};
    // QJsonDocument reads objects and arrays only; a bare value is wrapped to be read too.
    const QByteArray wrapped = "[" + text.toUtf8() + "]";
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1)
        throw std::runtime_error("the reply is not JSON");
    return document.array().first();
}

QJsonObject parseObject(const QString &text, const char *what)
{
    const QJsonValue value = parseJson(text);
    if (!value.isObject())
        throw std::runtime_error(std::string(what) + " is no JSON object");
    return value.toObject();
}

bool isGroupType(const QJsonValue &type)
{
    if (!type.isString())
        return false;
    for (const auto &entry : EnumTraits<GroupType>::entries) {
        if (type.toString() == QLatin1String(entry.wire.data(), qsizetype(entry.wire.size())))
            return true;
    }
    return false;
}

} // namespace

QList<Group> CoreReplies::readProxies(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QJsonValue root = parseJson(text);
    if (root.isNull())
        return {};
    if (!root.isObject())
        throw std::runtime_error("the proxies are no JSON object");
    return readProxyTable(root.toObject());
}

QList<Group> CoreReplies::readProxyTable(const QJsonObject &entries)
{
    if (entries.isEmpty())
        return {};

    const QString globalName = QStringLiteral("GLOBAL");
    const QJsonValue global = entries.value(globalName);
    if (!global.isObject())
        throw std::runtime_error("the proxies have no \"GLOBAL\" entry");
    const QJsonValue globalAll = global.toObject().value(QStringLiteral("all"));
    if (!globalAll.isArray())
        throw std::runtime_error("the \"GLOBAL\" entry has no \"all\" list");

    // The entries by name, taken in one pass: a big answer names thousands of members, and a
    // search of the table for each costs more than the pass.
    QHash<QString, QJsonValue> byName;
    byName.reserve(entries.size());
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        byName.insert(it.key(), it.value());
    const auto entryOf = [&byName](const QJsonValue &name) {
        const auto it = name.isString() ? byName.constFind(name.toString()) : byName.constEnd();
        return it == byName.constEnd() ? QJsonValue(QJsonValue::Undefined) : *it;
    };

    QStringList names{globalName};
    for (const QJsonValue &member : globalAll.toArray()) {
        const QJsonValue entry = entryOf(member);
        if (entry.isObject() && isGroupType(entry.toObject().value(QStringLiteral("type"))))
            names.append(member.toString());
    }

    QList<Group> groups;
    groups.reserve(names.size());
    const QString allKey = QStringLiteral("all");
    for (const QString &name : names) {
        const QJsonValue value = byName.value(name);
        if (!value.isObject())
            throw std::runtime_error("a group entry is no JSON object");
        QJsonObject entry = value.toObject();
        const QJsonValue all = entry.value(allKey);
        if (!all.isNull() && !all.isUndefined() && !all.isArray())
            throw std::runtime_error("the \"all\" of a group is no list");
        // The group's own keys are read as they stand; its members' names are replaced by their
        // entries, read straight from the table.
        entry.remove(allKey);
        Group group = Group::fromJson(entry);
        const QJsonArray members = all.toArray();
        group.all.reserve(members.size());
        for (const QJsonValue &member : members) {
            const QJsonValue memberEntry = entryOf(member);
            if (memberEntry.isUndefined() || memberEntry.isNull())
                continue;
            try {
                group.all.append(JsonCodec<Proxy>::read(memberEntry, 0));
            } catch (const RecordError &error) {
                throw error.within(QStringLiteral("[%1]").arg(group.all.size()))
                    .within(QStringLiteral("Group.all"));
            }
        }
        groups.append(std::move(group));
    }
    return groups;
}

QList<ExternalProvider> CoreReplies::readExternalProviders(const QString &text)
{
    const QJsonValue root = parseJson(text);
    if (!root.isArray())
        throw std::runtime_error("the providers are no JSON list");
    QList<ExternalProvider> providers;
    for (const QJsonValue &element : root.toArray()) {
        if (!element.isObject())
            throw std::runtime_error("a provider is no JSON object");
        providers.append(ExternalProvider::fromJson(element.toObject()));
    }
    return providers;
}

Traffic CoreReplies::readTraffic(const QString &text)
{
    if (text.isEmpty())
        return Traffic::create();
    return Traffic::fromJson(parseObject(text, "the traffic"));
}

Delay CoreReplies::readDelay(const QString &text)
{
    return Delay::fromJson(parseObject(text, "the latency result"));
}

} // namespace talv
