#pragma once

#include "app/app_root.h"
#include "app/app_window.h"
#include "base/step_chain.h"
#include "control/app_holders.h"
#include "records/enums.h"

#include "shell/link_manager.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace talv {

class ApiClient;
class AppRoot;
class AppServices;
class AppWindow;
class LinkManager;
class LinkRelay;
class RemoteEndpoints;
class SingleInstanceLock;
class WindowExtManager;

// The application's start: prepares everything the screens need, in a fixed order, and then
// starts the screens with the four holders. A step that fails ends start-up there: the later
// steps do not run and no screen is started.
class AppStartup final : public QObject
{
    Q_OBJECT
public:
    explicit AppStartup(QObject *parent = nullptr);
    ~AppStartup() override;

    // The program's arguments: the first one that is a link (a URL scheme's call) is the app link
    // the client was started with.
    void setArguments(const QStringList &arguments);

    // Runs the start-up steps; `done` gets nothing once the screens are started, or the step that
    // failed.
    void main(StepChain::Done done);

    // The services, built when start-up is made and freed when it ends (after everything else
    // of start-up).
    [[nodiscard]] AppServices &services() const { return *m_services; }
    [[nodiscard]] AppWindow *window() const { return m_window; }
    [[nodiscard]] AppRoot *root() const { return m_root; }
    [[nodiscard]] const AppHolders &holders() const { return m_holders; }
    [[nodiscard]] TalvDeviceType deviceType() const { return m_deviceType; }

    [[nodiscard]] LinkManager *linkManager() const { return m_links; }
    [[nodiscard]] WindowExtManager *windowExt() const { return m_windowExt; }

private:
    // The top-level window, hidden, with its first frame held.
    void makeWindow();
    void chooseLocale();
    // The desktop's single-instance step: this client goes on (`next`), or hands its link to the
    // client that runs already and ends.
    void takeSingleInstance(const StepChain::Next &next);
    // Begins what the api endpoint step waits for, then goes on (`next`).
    void prepareApiEndpoint(const StepChain::Next &next);

    std::unique_ptr<AppServices> m_services;
    QPointer<AppWindow> m_window;
    QPointer<AppRoot> m_root;
    AppHolders m_holders;
    TalvDeviceType m_deviceType = TalvDeviceType::windows_pc;
    RemoteEndpoints *m_endpoints = nullptr;
    QString m_launchLink;
    std::unique_ptr<SingleInstanceLock> m_lock;
    LinkRelay *m_relay = nullptr;
    QPointer<LinkManager> m_links;
    WindowExtManager *m_windowExt = nullptr;
};

} // namespace talv
