#pragma once

#include <QLoggingCategory>

namespace talv {

// The log category of the screens and their kit ("talv.ui"): switch it with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(uiLog)

} // namespace talv
