/*
 * Defines the logging category that the core bridge's sources share.
 */
#include "core_bridge/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(coreBridgeLog, "talv.core_bridge")

} // namespace talv
