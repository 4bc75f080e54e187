#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the base layer ("talv.base"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(baseLog)

} // namespace talv
