#include "ui_kit/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(uiLog, "talv.ui")

} // namespace talv
