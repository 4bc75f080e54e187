#include "nodes/node_entry.h"

namespace talv {

int NodeEntry::nextId()
{
    static int counter = 0;
    return ++counter;
}

} // namespace talv
