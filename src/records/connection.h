/*
 * Models a connection as a value record that is read from the core's JSON and written back through
 * one field list.
 */
#pragma once

#include "records/metadata.h"
#include "records/record.h"

namespace talv {

// One connection of the core, as pushed in a `request` message.
struct Connection final
{
    QString id;
    std::optional<double> upload; // kept with its fraction
    std::optional<double> download;
    DateTime start;
    Metadata metadata;
    QList<QString> chains;

    static constexpr const char *recordName = "Connection";
    static const auto &fields()
    {
        using C = Connection;
        // A message without one of the four required keys fails to read; a missing upload or
        // download just leaves that member empty.
        static const auto list = std::make_tuple(
            field(&C::id, "id").required(), field(&C::upload, "upload"),
            field(&C::download, "download"), field(&C::start, "start").required(),
            field(&C::metadata, "metadata").required(), field(&C::chains, "chains").required());
        return list;
    }
    // The traffic counters count too, so two snapshots with the same id differ once upload or
    // download has moved.
    friend bool operator==(const Connection &, const Connection &) = default;

    static Connection fromJson(const QJsonObject &object)
    {
        return records::fromJson<Connection>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
