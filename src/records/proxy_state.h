#pragma once

#include "records/record.h"

namespace talv {

// What the system-proxy switching depends on; the proxy is switched again only when a new
// state differs from the last one.
struct ProxyState final
{
    bool isStart = false;
    bool systemProxy = false;
    QList<QString> bassDomain; // the bypass list
    qint64 port = 0;

    static constexpr const char *recordName = "ProxyState";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&ProxyState::isStart, "isStart"), field(&ProxyState::systemProxy, "systemProxy"),
            field(&ProxyState::bassDomain, "bassDomain"), field(&ProxyState::port, "port"));
        return list;
    }
    friend bool operator==(const ProxyState &, const ProxyState &) = default;

    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
