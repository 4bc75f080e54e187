#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the camera and picture sources ("talv.media"): switch it with
// QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(mediaLog)

} // namespace talv
