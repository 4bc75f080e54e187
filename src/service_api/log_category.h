#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the service API layer ("talv.service_api"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(serviceApiLog)

} // namespace talv
