#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the control layer ("talv.control"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(controlLog)

} // namespace talv
