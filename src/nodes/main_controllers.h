#pragma once

namespace talv {

// Registers the controllers the tabs of a phone or television main page bind to (keeping the ones
// already registered): update, user, region tab and node controllers. A node controller made here
// for the first time starts its node subscription.
void registerMainControllers();

} // namespace talv
