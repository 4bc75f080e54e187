#pragma once

#include "records/record.h"

namespace talv {

// One member of a proxy group: a node, or a nested group (then `type` is a group type text).
struct Proxy final
{
    QString name;
    QString type;
    std::optional<QString> now;
    bool selected = false;

    static constexpr const char *recordName = "Proxy";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&Proxy::name, "name").required(), field(&Proxy::type, "type").required(),
            field(&Proxy::now, "now"), field(&Proxy::selected, "selected"));
        return list;
    }
    friend bool operator==(const Proxy &, const Proxy &) = default;

    static Proxy fromJson(const QJsonObject &object) { return records::fromJson<Proxy>(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
