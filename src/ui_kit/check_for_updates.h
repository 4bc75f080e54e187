#pragma once

namespace talv {

// The update item of a tools page: shows the loading overlay "正在检查新版本" (no time limit) and
// starts the update check, whose result step closes the overlay before any toast or dialog of
// the check appears.
void checkForUpdates();

} // namespace talv
