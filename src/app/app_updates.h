#pragma once

#include "service_api/update_checker.h"

#include <QObject>

#include <functional>

namespace talv {

class ApiClient;
class UpdateApi;

// The update check of the running client: while it exists, the main pages' and tools pages' update
// check asks the service through `client` and shows its dialog in the window's overlay layer. The
// update controller is registered on first use when no main page has registered one.
class AppUpdates final : public QObject
{
    Q_OBJECT
public:
    explicit AppUpdates(ApiClient &client, QObject *parent = nullptr);
    ~AppUpdates() override;

    [[nodiscard]] UpdateApi &api() const { return *m_api; }
    // What the checks run with (UpdateChecker::currentOptions by default); tests play another
    // system with it.
    void setCheckOptions(std::function<UpdateChecker::Options()> options)
    {
        m_options = std::move(options);
    }

private:
    void check(std::function<void()> resultStep);

    UpdateApi *m_api;
    std::function<UpdateChecker::Options()> m_options;
};

} // namespace talv
