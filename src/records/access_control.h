#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// Per-application lists handed to the Android VPN service.
struct AccessControl final
{
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QList<QString> acceptList;
    QList<QString> rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;

    static constexpr const char *recordName = "AccessControl";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&AccessControl::mode, "mode").orDefault(AccessControlMode::rejectSelected),
            field(&AccessControl::acceptList, "acceptList"),
            field(&AccessControl::rejectList, "rejectList"),
            field(&AccessControl::sort, "sort").orDefault(AccessSortType::none),
            field(&AccessControl::isFilterSystemApp, "isFilterSystemApp"));
        return list;
    }
    friend bool operator==(const AccessControl &, const AccessControl &) = default;

    static AccessControl fromJson(const QJsonObject &object)
    {
        return records::fromJson<AccessControl>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
