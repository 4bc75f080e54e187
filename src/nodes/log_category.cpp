#include "nodes/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(nodesLog, "talv.nodes")

} // namespace talv
