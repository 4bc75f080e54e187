#pragma once

#include "records/record.h"

namespace talv {

// The data of a node selection: which node a proxy group should use.
struct ChangeProxyParams final
{
    QString groupName;
    QString proxyName;

    static constexpr const char *recordName = "ChangeProxyParams";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&ChangeProxyParams::groupName, "groupName").withKey("group-name"),
            field(&ChangeProxyParams::proxyName, "proxyName").withKey("proxy-name"));
        return list;
    }
    friend bool operator==(const ChangeProxyParams &, const ChangeProxyParams &) = default;

    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
