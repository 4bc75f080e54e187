#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the core bridge ("talv.core_bridge"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(coreBridgeLog)

} // namespace talv
