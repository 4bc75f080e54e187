#include "control/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(controlLog, "talv.control")

} // namespace talv
