#pragma once

#include "records/enums.h"
#include "records/proxy.h"
#include "records/record.h"

namespace talv {

// One proxy group as the core reports it, its members already resolved to their entries.
struct Group final
{
    GroupType type = GroupType::Selector;
    QList<Proxy> all;
    std::optional<QString> now;
    std::optional<bool> hidden; // absent and false are different values
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    static constexpr const char *recordName = "Group";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&Group::type, "type").required(), field(&Group::all, "all"),
                            field(&Group::now, "now"), field(&Group::hidden, "hidden"),
                            field(&Group::testUrl, "testUrl"), field(&Group::icon, "icon"),
                            field(&Group::name, "name").required());
        return list;
    }
    friend bool operator==(const Group &, const Group &) = default;

    static Group fromJson(const QJsonObject &object) { return records::fromJson<Group>(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
