#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the application ("talv.app"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(appLog)

} // namespace talv
