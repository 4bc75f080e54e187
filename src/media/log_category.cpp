#include "media/log_category.h"

namespace talv {

Q_LOGGING_CATEGORY(mediaLog, "talv.media")

} // namespace talv
