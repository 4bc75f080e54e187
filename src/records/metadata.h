#pragma once

#include "records/record.h"

namespace talv {

// What the core knows of one connection. Every key is required; the ports are texts.
struct Metadata final
{
    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    QString process;
    QString remoteDestination;

    static constexpr const char *recordName = "Metadata";
    static const auto &fields()
    {
        using M = Metadata;
        static const auto list = std::make_tuple(
            field(&M::uid, "uid").required().truncate(), field(&M::network, "network").required(),
            field(&M::sourceIP, "sourceIP").required(),
            field(&M::sourcePort, "sourcePort").required(),
            field(&M::destinationIP, "destinationIP").required(),
            field(&M::destinationPort, "destinationPort").required(),
            field(&M::host, "host").required(), field(&M::process, "process").required(),
            field(&M::remoteDestination, "remoteDestination").required());
        return list;
    }
    friend bool operator==(const Metadata &, const Metadata &) = default;

    static Metadata fromJson(const QJsonObject &object)
    {
        return records::fromJson<Metadata>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
