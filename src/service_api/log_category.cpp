#include "service_api/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(serviceApiLog, "talv.service_api")

} // namespace talv
