#include "core_bridge/core_replies.h"

#include "records/record.h"
#include "records/record_error.h"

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
    const QJsonObject entries = root.toObject();
    if (entries.isEmpty())
        return {};

    const QString globalName = QStringLiteral("GLOBAL");
    const QJsonValue global = entries.value(globalName);
    if (!global.isObject())
        throw std::runtime_error("the proxies have no \"GLOBAL\" entry");
    const QJsonValue globalAll = global.toObject().value(QStringLiteral("all"));
    if (!globalAll.isArray())
        throw std::runtime_error("the \"GLOBAL\" entry has no \"all\" list");

    QStringList names{globalName};
    for (const QJsonValue &member : globalAll.toArray()) {
        const QJsonValue entry = entries.value(member.toString());
        if (member.isString() && entry.isObject() &&
            isGroupType(entry.toObject().value(QStringLiteral("type"))))
            names.append(member.toString());
    }

    QList<Group> groups;
    groups.reserve(names.size());
    for (const QString &name : names) {
        const QJsonValue value = entries.value(name);
        if (!value.isObject())
            throw std::runtime_error("a group entry is no JSON object");
        QJsonObject entry = value.toObject();
        const QJsonValue all = entry.value(QStringLiteral("all"));
        if (!all.isNull() && !all.isUndefined() && !all.isArray())
            throw std::runtime_error("the \"all\" of a group is no list");
        QJsonArray members;
        for (const QJsonValue &member : all.toArray()) {
            const QJsonValue memberEntry = entries.value(member.toString());
            if (member.isString() && !memberEntry.isUndefined() && !memberEntry.isNull())
                members.append(memberEntry);
        }
        entry.insert(QStringLiteral("all"), members);
        groups.append(Group::fromJson(entry));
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
