#include "shell/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(shellLog, "talv.shell")

} // namespace talv
