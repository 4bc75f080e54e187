#pragma once

#include <QList>
#include <QString>

namespace talv {

// The route list sent when private addresses bypass the tunnel: the smallest set of aligned
// blocks covering all IPv4 space except 0/8, 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16,
// 224/4 and 255.255.255.255 (74 blocks, ascending), then all IPv6 space except fc00::/7,
// fe80::/10 and ff00::/8 (8 blocks, ascending).
const QList<QString> &publicCidrList();

} // namespace talv
