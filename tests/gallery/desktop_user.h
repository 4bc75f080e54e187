#pragma once

namespace talv::gallery {

// Who the desktop shots show: the user controller registered with the application's version and
// fed a stored user record, or signed out.
void showDesktopUser(bool signedIn);

} // namespace talv::gallery
