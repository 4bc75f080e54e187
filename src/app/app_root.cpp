#include "app/app_root.h"
#include "app/log_category.h"

#include "app/app_root_state.h"
#include "app/navigator.h"
#include "app/tray_event_manager.h"
#include "app/window_event_manager.h"
#include "app/window_helper.h"
#include "base/device_type.h"
#include "base/preferences_store.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/tray_state_watcher.h"
#include "core_bridge/system_proxy_manager.h"
#include "platform/hot_keys.h"
#include "screens/screen_routes.h"
#include "service_api/login_controller.h"
#include "service_api/user_controller.h"
#include "shell/hot_key_binding_manager.h"
#include "ui_kit/app_scroll_behavior.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/design_scale_watcher.h"
#include "ui_kit/screen_events.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace talv {

namespace {

// The waiting view: a busy indicator in the middle of the root.
QWidget *waitingView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("InitialRouteWaiting"));
    auto *layout = new QVBoxLayout(view);
    auto *busy = new QProgressBar(view);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    layout->addStretch();
    layout->addWidget(busy, 0, Qt::AlignCenter);
    layout->addStretch();
    return view;
}

QWidget *errorView(const QString &error)
{
    auto *label = new QLabel(error);
    label->setObjectName(QStringLiteral("InitialRouteError"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

AppRoot::AppRoot(QSizeF designSize, const AppHolders &holders, QWidget *parent)
    : QWidget(parent), m_designSize(designSize), m_holders(holders)
{
    setObjectName(QStringLiteral("AppRoot"));
    // The screens' design units, text style and drag-to-scroll, for the whole application.
    DesignScale::setDesignSize(m_designSize);
    new DesignScaleWatcher(this);
    AppTextStyle::installFontSubstitutions();
    AppScrollBehavior::installOnApplication();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator);

    // The layers around the application, outermost first: window events, the tray (rebuilt
    // whenever its inputs change), hot keys, and the system proxy switched with the run state.
    m_windowEvents = new WindowEventManager(
        *m_holders.config, [] { return GlobalState::instance().appController(); },
        [](bool wanted) {
            if (DesktopShell *shell = DesktopShell::current())
                shell->updateAutoLaunch(wanted);
        },
        this);
    if (WindowHelper *helper = WindowHelper::current()) {
        m_trayEvents = new TrayEventManager(*helper, this);
        new HotKeyBindingManager(*m_holders.config, HotKeys::create(), this);
    }
    m_trayWatcher = new TrayStateWatcher(
        m_holders,
        [](const TrayState &) {
            if (AppController *controller = GlobalState::instance().appController())
                controller->updateTray(false);
        },
        this);

    new SystemProxyManager(*m_holders.liveState, *m_holders.config, *m_holders.clashConfig, this);

    m_state = new AppRootState(*this);
    m_state->initControllers();
    connect(m_state, &AppRootState::firstFrameDone, this, &AppRoot::firstFrameDone);

    // Sign-in opens the home screen above the login screen; sign-out puts a new login screen in
    // place of everything; the screens open their pages above themselves and close them.
    connect(&ScreenEvents::instance(), &ScreenEvents::homeWanted, this,
            [this] { enterHome(*this); });
    connect(&ScreenEvents::instance(), &ScreenEvents::loginWanted, this,
            [this] { m_navigator->replaceAll(loginScreenFor(DeviceType::current())); });
    m_navigator->follow(ScreenEvents::instance());
    if (auto *login = ControllerRegistry::instance().find<LoginController>())
        connect(login, &LoginController::homeRequested, this, [this] { enterHome(*this); });

    m_navigator->push(waitingView());
    QTimer::singleShot(0, this, &AppRoot::showInitialRoute);
    QCoreApplication::instance()->installEventFilter(this);
}

AppRoot::~AppRoot() = default;

double AppRoot::designScale() const
{
    return DesignScale::of(this).factor();
}

void AppRoot::listenToWindowExt(WindowExtManager &windowExt)
{
    m_windowEvents->listenTo(windowExt);
}

void AppRoot::listenToWindow(AppWindow &window)
{
    m_windowEvents->listenTo(window);
}

AppController *AppRoot::appController() const
{
    return GlobalState::instance().appController();
}

std::variant<QWidget *, QString> AppRoot::openInitialRoute(TalvDeviceType type)
{
    PreferencesStore &store = PreferencesStore::instance();
    Preferences *preferences = store.preferences();
    if (!preferences)
        return QStringLiteral("The preferences could not be loaded: ") + store.loadError();
    const std::optional<QString> loginAction =
        preferences->value(QString::fromLatin1(PreferencesStore::loginActionKey));
    if (loginAction == QStringLiteral("1"))
        return homeScreenFor(type);
    return loginScreenFor(type);
}

void AppRoot::showInitialRoute()
{
    auto route = openInitialRoute(DeviceType::current());
    QWidget *screen = nullptr;
    if (auto *widget = std::get_if<QWidget *>(&route)) {
        screen = *widget;
    } else {
        qCWarning(appLog).noquote() << "[App] first screen:" << std::get<QString>(route);
        screen = errorView(std::get<QString>(route));
    }
    m_navigator->replaceAll(screen);
    emit initialRouteShown(screen);
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_framePainted || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != this && !isAncestorOf(widget))
        return false;
    m_framePainted = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // After the first frame, outside the paint.
    QTimer::singleShot(0, m_state, &AppRootState::onFirstFrame);
    return false;
}

void enterHome(AppRoot &root)
{
    const TalvDeviceType type = DeviceType::current();
    QWidget *home = homeScreenFor(type);
    QWidget *top = root.navigator().top();
    if (top && top->metaObject()->className() == QByteArray(home->metaObject()->className())) {
        delete home;
    } else {
        // The signed-in user's first page: going back to the first page stops here, above the
        // login page that stays underneath.
        home->setProperty(Navigator::homeProperty, true);
        root.navigator().push(home);
    }
    if (UserController *user = ControllerRegistry::instance().find<UserController>())
        user->setLoggedIn(true);
    if (AppController *controller = root.appController())
        controller->updateTray(true);
}

} // namespace talv
