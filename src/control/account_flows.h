#pragma once

#include "base/done.h"

#include <QString>

#include <functional>

namespace talv {

class ApiClient;

// What the main pages run when they open after sign-in: the service profile imported when a plan
// is active, then the version check; and the two web pages of the service opened in the user's
// browser. UI thread only.

// The version check: it runs `resultStep` exactly once, before any message or dialog of its own.
// Installed by the owner of the update check; while none is installed only the result step runs.
using UpdateCheck = std::function<void(std::function<void()> resultStep)>;
void setUpdateCheck(UpdateCheck check);
void runUpdateCheck(std::function<void()> resultStep = {});

// The loading overlay "正在获取配置信息..." (closed by the node catalogue's first reload, else
// after timings().profileOverlayTime), then the import of the service profile. A failure ends it
// quietly: the failing step has shown its own message. `done` runs at the end in every case.
// Requests go through `client`.
void fetchServiceProfile(ApiClient &client, Done<> done = {});

// When a plan is active the service profile is fetched first; then the version check starts.
void refreshAccountServices(ApiClient &client, Done<> done = {});

// The plan summary (which keeps the plan usage in the account state); when a plan is active the
// service profile; then the version check. A failed summary ends it there. `done` gets whether it
// got past the summary.
void initAccountOnHome(ApiClient &client, Done<bool> done = {});

// After a failed plan load (AccountState::planLoadFailed): the plan is loaded again and, when it
// comes, the account services run as after sign-in (refreshAccountServices). `done` gets true
// once the plan is known, false when this load failed too (the API client has shown why).
// Without a failed load, `done(true)` runs at once. Calls made while one load runs wait for it.
void retryFailedPlanLoad(ApiClient &client, std::function<void(bool known)> done);

// The service website and the shop's product page in the user's browser, at the https addresses
// of the deployment settings. Fails with "Could not launch " followed by the address when the
// browser cannot be asked.
Result<> openServiceWebsite();
Result<> openShopPage();

} // namespace talv
