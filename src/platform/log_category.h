#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the platform layer ("talv.platform"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(platformLog)

} // namespace talv
