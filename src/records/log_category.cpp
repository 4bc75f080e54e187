#include "records/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(recordsLog, "talv.records")

} // namespace talv
