#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// How the node lists are presented.
struct ProxiesStyle final
{
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;
    OrderedMap<QString, QString> iconMap;

    static constexpr const char *recordName = "ProxiesStyle";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&ProxiesStyle::type, "type").orDefault(ProxiesType::tab),
            field(&ProxiesStyle::sortType, "sortType").orDefault(ProxiesSortType::none),
            field(&ProxiesStyle::layout, "layout").orDefault(ProxiesLayout::standard),
            field(&ProxiesStyle::iconStyle, "iconStyle").orDefault(ProxiesIconStyle::standard),
            field(&ProxiesStyle::cardType, "cardType").orDefault(ProxyCardType::expand),
            field(&ProxiesStyle::iconMap, "iconMap"));
        return list;
    }
    friend bool operator==(const ProxiesStyle &, const ProxiesStyle &) = default;

    static ProxiesStyle fromJson(const QJsonObject &object)
    {
        return records::fromJson<ProxiesStyle>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
