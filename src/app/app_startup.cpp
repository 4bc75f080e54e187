#include "app/app_startup.h"
#include "app/log_category.h"

#include "app/app_root.h"
#include "app/app_root_state.h"
#include "app/app_services.h"
#include "app/app_ui_services.h"
#include "app/app_updates.h"
#include "app/app_window.h"
#include "app/window_helper.h"
#include "base/device_type.h"
#include "base/package_info.h"
#include "base/preferences_store.h"
#include "control/controller_registry.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "core_bridge/system_proxy_host.h"
#include "core_bridge/system_proxy_plugin.h"
#include "l10n/app_strings.h"
#include "platform/code_scanners.h"
#include "platform/data_protector.h"
#include "platform/keychain_secret_store.h"
#include "platform/media_facilities.h"
#include "platform/secret_store.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/enum_traits.h"
#include "records/live_state.h"
#include "screens/screen_routes.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/remote_endpoints.h"
#include "service_api/user_controller.h"
#include "shell/app_log_file.h"
#include "shell/link_manager.h"
#include "shell/link_relay.h"
#include "shell/single_instance_lock.h"
#include "shell/url_scheme_registrar.h"
#include "shell/window_ext_manager.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/overlay_requests_listener.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace talv {

namespace {

QString sizeText(QSizeF size)
{
    return QStringLiteral("Size(%1, %2)")
        .arg(size.width(), 0, 'f', 1)
        .arg(size.height(), 0, 'f', 1);
}

// The ground of a form's pages, which its window shows before its first screen: the phone pages
// are white, the television pages lie on a dark picture of this mean colour.
QColor launchGround(TalvDeviceType form)
{
    return form == TalvDeviceType::tv ? QColor(0x15, 0x19, 0x23) : QColor(Qt::white);
}

} // namespace

AppStartup::AppStartup(QObject *parent)
    : QObject(parent), m_services(std::make_unique<AppServices>())
{
}

AppStartup::~AppStartup()
{
    delete m_window.data();
    // What start-up made goes before the services it used: the window, the lock, the objects
    // start-up parents, and the shells installed for the window.
    m_lock.reset();
    qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
    DesktopShell::install(nullptr);
    UiServices::install(nullptr);
    CodeScanners::install(nullptr);
    m_services.reset();
}

void AppStartup::setArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1String("://"))) {
            m_launchLink = argument;
            return;
        }
    }
}

void AppStartup::takeSingleInstance(const StepChain::Next &next)
{
    // The system's request to end is heard from here on; until the screens listen, it ends the
    // process at once (nothing of the client has been switched on yet).
    m_windowExt = new WindowExtManager(this);
    m_windowExt->watchSystem();
    if (!isDesktop(DeviceType::current())) {
        prepareApiEndpoint(next);
        return;
    }
    m_lock = std::make_unique<SingleInstanceLock>();
    switch (m_lock->acquire()) {
    case SingleInstanceLock::Outcome::acquired:
        // It listens once the window is up (the desktop window step). Every later start of the
        // program brings this client's window to the front, hidden or not.
        m_relay = new LinkRelay(m_lock->lockFile(), this);
        connect(m_relay, &LinkRelay::activationRequested, this, [] {
            if (DesktopShell *shell = DesktopShell::current())
                shell->show();
        });
        break;
    case SingleInstanceLock::Outcome::failed:
        // Whether another client runs cannot be told: two on one home folder would each start a
        // core of their own, so this one does not start.
        next(failed(QStringLiteral("the single-instance lock file \"%1\" cannot be locked (%2); "
                                   "another client may be running with this home folder")
                        .arg(m_lock->lockFile(), m_lock->error())));
        return;
    case SingleInstanceLock::Outcome::otherInstance: {
        // Before anything else of this client runs: nothing of the running one is touched but
        // its window, which comes to the front, and the link handed to it.
        auto *relay = new LinkRelay(m_lock->lockFile(), this);
        const bool withLink = !m_launchLink.isEmpty();
        relay->send(m_launchLink, 5000, [withLink](bool handed) {
            if (handed) {
                qCDebug(appLog).noquote()
                    << (withLink ? "[App] the link went to the running client"
                                 : "[App] the running client was brought to the front");
                QCoreApplication::exit(0);
                return;
            }
            std::fprintf(stderr, "%s\n",
                         withLink ? "TALVERO: another client runs; it did not take the link"
                                  : "TALVERO: another client runs; it could not be brought to "
                                    "the front");
            QCoreApplication::exit(1);
        });
        return;
    }
    }
    // Links of the client's schemes start this program, whose second instance hands them here.
    UrlSchemeRegistrar().registerAll();
    m_links = new LinkManager(m_relay, this);
    if (!m_launchLink.isEmpty())
        m_links->receive(m_launchLink);
    prepareApiEndpoint(next);
}

void AppStartup::prepareApiEndpoint(const StepChain::Next &next)
{
    // This client is the one that runs. What the api endpoint step waits for starts now, so that
    // it may be there when that step runs: the location lookup, and the read of the sign-in token
    // that the endpoint's set-up makes once it knows the service's address.
    m_endpoints = new RemoteEndpoints(m_services->api(), deploymentSettings(), this);
    m_endpoints->lookUpLocationAhead();
    SecretStore::instance().readAhead(QLatin1String(SecretStore::accessTokenEntry));
    // The network access sends the lookup's request from the message loop: the step ends on the
    // loop's next turn, so that the request is on its way while the next steps run.
    QTimer::singleShot(0, this, [next] { next(succeeded()); });
}

void AppStartup::chooseLocale()
{
    std::optional<AppLocale> locale = localeFromString(m_holders.config->appSetting().locale);
    if (!locale)
        locale = localeFromString(QLocale::system().name());
    if (!locale)
        locale = AppLocale{QStringLiteral("en"), {}, {}};
    AppStrings::load(*locale);
}

void AppStartup::makeWindow()
{
    m_window = new AppWindow;
    m_window->holdFirstFrame();
}

void AppStartup::main(StepChain::Done done)
{
    // The phone and television windows show at once in the colour of their pages, as the launch
    // screen of the form while start-up goes on; the desktop window is set up from its window
    // settings, and a second desktop client shows none.
    if (const TalvDeviceType form = DeviceType::current(); !isDesktop(form) && !m_window) {
        makeWindow();
        m_window->setUpOther(designSizeFor(form).toSize(), launchGround(form));
    }
    // The secret store's client is loaded on its own thread for the read of the sign-in token;
    // only now, as a load there holds back every load and new thread here until it ends.
    KeychainSecretStore::loadClientAhead();
    StepChain chain;
    chain
        .thenSync(QStringLiteral("service flag"),
                  [] { GlobalState::instance().setIsService(false); })
        .thenSync(QStringLiteral("date formats"),
                  [] {
                      // The date-format data of every locale is part of the toolkit.
                  })
        .thenSync(QStringLiteral("binding"),
                  [] {
                      if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                          throw std::runtime_error("no application object");
                      installDataProtector(DataProtector::forCurrentUser());
                  })
        .then(QStringLiteral("single instance"),
              [this](const StepChain::Next &next) { takeSingleInstance(next); })
        .then(QStringLiteral("images"),
              [](const StepChain::Next &next) {
                  loadDecryptedImages([next](const Result<> &loaded) {
                      // The desktop's first window is drawn over its one large picture: that is
                      // decoded on a worker thread while the rest of start-up goes on.
                      if (const QString first = firstPictureFor(DeviceType::current());
                          loaded.ok() && !first.isEmpty())
                          ImageCache::instance().decodeAhead(first);
                      next(loaded);
                  });
              })
        .thenSync(QStringLiteral("hold first frame"),
                  [this] {
                      if (!m_window)
                          makeWindow();
                      // Toasts, loading overlays and dialogs are drawn inside the window.
                      new OverlayRequestsListener(new OverlayLayer(m_window));
                      auto shell = std::make_shared<WindowHelper>(m_window);
                      m_window->onCloseRequested = [] {
                          if (AppController *controller = GlobalState::instance().appController())
                              controller->handleClose();
                      };
                      UiServices::install(std::make_shared<AppUiServices>(m_window));
                      DesktopShell::install(shell);
                      // The scanners are loaded when first wanted.
                      MediaFacilities *media = MediaFacilities::current();
                      CodeScanners::install(media ? media->makeCodeScanners({}) : nullptr);
                  })
        .then(QStringLiteral("api endpoint"),
              [this](const StepChain::Next &next) {
                  ApiClient &api = m_services->api();
                  AuthService::attachTo(api);
                  new AppUpdates(api, this);
                  m_endpoints->configureApiEndpoint([next] { next(succeeded()); });
              })
        .then(QStringLiteral("log file"),
              [](const StepChain::Next &next) {
                  const Result<QString> log = initAppLog();
                  next(log.ok() ? succeeded() : Result<>(log.error()));
              })
        .thenSync(QStringLiteral("device type"),
                  [this] {
                      m_deviceType = DeviceType::current();
                      const bool desktop = isDesktop(m_deviceType);
                      if (!desktop)
                          DesktopShell::install(nullptr);
                      // The desktop's system-proxy plugin; its install puts back the system
                      // proxy that a run which ended without switching it off left on.
                      SystemProxyPlugin::setDesktopForm(desktop);
                      if (desktop)
                          SystemProxyHost::install(this);
                      // Screen orientation: landscape for tv, portrait elsewhere; meaningful only
                      // where the platform turns screens.
                      // A remote drives the television: its focus always shows. The desktop's
                      // shows once the keyboard moves it.
                      FocusButton::setFocusAlwaysShown(m_deviceType == TalvDeviceType::tv);
                      // Where a keyboard stands in for the remote, Enter is its select key.
                      FocusButton::setEnterSelects(m_deviceType == TalvDeviceType::tv);
                  })
        .thenSync(QStringLiteral("package information"),
                  [] {
                      const PackageInfo info = PackageInfo::current();
                      GlobalState::instance().setPackageInfo(info);
                      QCoreApplication::setApplicationName(info.appName);
                      QCoreApplication::setApplicationVersion(info.version);
                  })
        .thenSync(QStringLiteral("config"), [this] { m_holders.config = new Config(this); })
        .thenSync(QStringLiteral("clash config"),
                  [this] {
                      std::unique_ptr<ClashConfig> stored =
                          PreferencesStore::instance().loadClashConfig();
                      m_holders.clashConfig = stored ? stored.release() : new ClashConfig;
                      m_holders.clashConfig->setParent(this);
                  })
        .thenSync(QStringLiteral("locale"), [this] { chooseLocale(); })
        .thenSync(QStringLiteral("window settings"),
                  [this] {
                      qCDebug(appLog).noquote() << QStringLiteral("config.windowProps:") +
                                                       m_holders.config->windowProps().toText();
                  })
        .thenSync(QStringLiteral("desktop window"),
                  [this] {
                      if (DesktopShell::current())
                          m_window->setUpDesktop(m_holders.config->windowProps());
                      if (m_relay)
                          m_relay->listen();
                  })
        .thenSync(QStringLiteral("user controller"),
                  [] { ControllerRegistry::instance().put<UserController>(); })
        .thenSync(QStringLiteral("state holders"),
                  [this] {
                      const QScreen *screen = QGuiApplication::primaryScreen();
                      const double viewWidth = screen ? screen->geometry().width() : 0.0;
                      m_holders.appState =
                          new AppState(m_holders.clashConfig->mode(),
                                       m_holders.config->currentSelectedMap(), viewWidth, this);
                      m_holders.liveState = new LiveState(this);
                  })
        .thenSync(QStringLiteral("tray menu"),
                  [this] {
                      if (DesktopShell *shell = DesktopShell::current())
                          shell->updateTrayMenu(*m_holders.liveState, *m_holders.appState, false);
                  })
        .thenSync(QStringLiteral("design size"),
                  [this] {
                      qCDebug(appLog).noquote()
                          << QStringLiteral("获取到的设备类型是------") + enumText(m_deviceType);
                      qCDebug(appLog).noquote() << QStringLiteral("根据设备获取设计稿的size：") +
                                                       sizeText(designSizeFor(m_deviceType));
                  })
        .thenSync(QStringLiteral("root"),
                  [this] {
                      linkAppStateToConfigs(m_holders);
                      m_root = new AppRoot(designSizeFor(m_deviceType), m_holders);
                      m_root->state().setLinkManager(m_links);
                      m_root->listenToWindowExt(*m_windowExt);
                      m_root->listenToWindow(*m_window);
                      // The television's button sound is prepared once the first screen shows,
                      // on a thread of its own (loading the audio system would hold the first
                      // screen back); nothing waits for it.
                      if (m_deviceType == TalvDeviceType::tv)
                          connect(
                              m_root, &AppRoot::firstFrameDone, this,
                              [this] {
                                  if (MediaFacilities *media = MediaFacilities::current())
                                      (void)media->prepareButtonSound(this);
                              },
                              Qt::SingleShotConnection);
                  })
        .thenSync(QStringLiteral("run"), [this] { m_window->setRoot(m_root); })
        .thenSync(QStringLiteral("release first frame"), [this] { m_window->releaseFirstFrame(); });
    chain.run(this, std::move(done));
}

} // namespace talv
