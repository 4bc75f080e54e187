#include "platform/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(platformLog, "talv.platform")

} // namespace talv
