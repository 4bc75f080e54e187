#pragma once

#include "records/record.h"

namespace talv {

// Hosts that bypass the system proxy unless the user sets another list: a few domestic web
// services, then local and private addresses.
const QList<QString> &defaultBypassDomain();

// `stored` as the system proxy is to get it: the entry "172.2*" that earlier versions stored
// for the private addresses 172.20-29 becomes those ten ranges, so that the public addresses
// it also matched go through the proxy.
QList<QString> bypassForSystem(const QList<QString> &stored);

// The system proxy switch and its bypass list.
struct NetworkProps final
{
    bool systemProxy = true;
    QList<QString> bypassDomain = defaultBypassDomain();

    static constexpr const char *recordName = "NetworkProps";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&NetworkProps::systemProxy, "systemProxy"),
                            field(&NetworkProps::bypassDomain, "bypassDomain"));
        return list;
    }
    friend bool operator==(const NetworkProps &, const NetworkProps &) = default;

    static NetworkProps fromJson(const QJsonObject &object)
    {
        return records::fromJson<NetworkProps>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
