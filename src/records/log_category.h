#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the records ("talv.records"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(recordsLog)

} // namespace talv
