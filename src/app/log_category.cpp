#include "app/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(appLog, "talv.app")

} // namespace talv
