#pragma once

#include <QString>

#include <functional>

namespace talv {

// What the service does when the platform's VPN service reports: its interface is up (with the
// interface's file descriptor), or the system's DNS servers changed.
struct VpnListener final
{
    std::function<void(int fd)> onStarted;
    std::function<void(const QString &dns)> onDnsChanged;
};

} // namespace talv
