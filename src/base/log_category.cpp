#include "base/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(baseLog, "talv.base")

} // namespace talv
