#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the nodes layer ("talv.nodes"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(nodesLog)

} // namespace talv
