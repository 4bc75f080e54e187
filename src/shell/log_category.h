#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the shell ("talv.shell"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(shellLog)

} // namespace talv
