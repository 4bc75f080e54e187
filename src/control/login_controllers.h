#pragma once

namespace talv {

class ApiClient;
class LoginController;

// The login controller of the registry, the one every form's login screen and sign-out use: the
// registered one, or one made now on `client` and registered (a new one starts its QR login by
// itself).
LoginController &registeredLoginController(ApiClient &client);

} // namespace talv
