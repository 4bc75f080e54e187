#pragma once

#include "records/proxy.h"

#include <QString>

namespace talv {

// One entry of a region list: a running number (unique in the process), the node as the core
// reported it, and the test URL of the group it was read from ("" when the group has none).
struct NodeEntry final
{
    int id = 0;
    Proxy proxy;
    QString testUrl;

    // The next running number; every entry made takes one.
    static int nextId();

    friend bool operator==(const NodeEntry &, const NodeEntry &) = default;
};

} // namespace talv
