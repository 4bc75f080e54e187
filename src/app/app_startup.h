#pragma once

#include "app/app_root.h"
#include "app/app_window.h"
#include "control/app_holders.h"
#include "control/step_chain.h"
#include "records/enums.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace talv {

class ApiClient;
class AppRoot;
class AppWindow;
class RemoteEndpoints;

// The application's start: prepares everything the screens need, in a fixed order, and then
// starts the screens with the four holders. A step that fails ends start-up there: the later
// steps do not run and no screen is started.
class AppStartup final : public QObject
{
    Q_OBJECT
public:
    explicit AppStartup(QObject *parent = nullptr);
    ~AppStartup() override;

    // Runs the start-up steps; `done` gets nothing once the screens are started, or the step that
    // failed.
    void main(StepChain::Done done);

    [[nodiscard]] AppWindow *window() const { return m_window; }
    [[nodiscard]] AppRoot *root() const { return m_root; }
    [[nodiscard]] const AppHolders &holders() const { return m_holders; }
    [[nodiscard]] TalvDeviceType deviceType() const { return m_deviceType; }

private:
    void chooseLocale();

    QPointer<AppWindow> m_window;
    QPointer<AppRoot> m_root;
    AppHolders m_holders;
    TalvDeviceType m_deviceType = TalvDeviceType::windows_pc;
    RemoteEndpoints *m_endpoints = nullptr;
};

} // namespace talv
