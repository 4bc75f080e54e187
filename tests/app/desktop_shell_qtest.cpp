// The desktop shell around the screens with the real window and tray: the tray menu rebuilt once
// per real change of its inputs and its items chosen through the system tray's menu, hiding to
// and showing from the tray with the pause of drawing (minimising where the desktop has no tray),
// the window's geometry and the launch-at-startup setting followed, and the question a profile
// link asks.

#include "app/app_ui_services.h"
#include "app/app_window.h"
#include "app/system_tray.h"
#include "app/tray_event_manager.h"
#include "app/window_event_manager.h"
#include "app/window_helper.h"
#include "base/timings.h"
#include "control/app_holders.h"
#include "control/controller_registry.h"
#include "control/tray_state_watcher.h"
#include "nodes/node_controller.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "service_api/user_controller.h"
#include "shell/render_manager.h"
#include "shell/tray_menu_handler.h"
#include "support/controller_stack.h"
#include "support/test_services.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/overlay_requests_listener.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace talv;

namespace {

QStringList menuTexts(const QMenu *menu, const QString &indent = {})
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            texts << indent + QStringLiteral("-");
            continue;
        }
        texts << indent + (action->isChecked() ? QStringLiteral("[x] ") : QString()) +
                     action->text();
        if (action->menu())
            texts << menuTexts(action->menu(), indent + QStringLiteral("  "));
    }
    return texts;
}

QAction *actionNamed(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = actionNamed(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

ConfirmDialog *openDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<ConfirmDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Where pictures of the shell go when asked for (TALV_SCREENS_DIR).
void saveScreen(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TALV_SCREENS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class DesktopShellTest : public QObject
{
    Q_OBJECT

private:
    ClashConfig *clash = nullptr;
    Config *config = nullptr;
    AppState *appState = nullptr;
    LiveState *live = nullptr;
    AppWindow *window = nullptr;
    std::shared_ptr<WindowHelper> helper;
    TrayEventManager *trayEvents = nullptr;

    AppHolders holders() const { return AppHolders{clash, config, appState, live}; }

private slots:
    void init()
    {
        timings() = Timings::scaled(0.02); // the pause after 100 ms, settings after 12 ms
        // The program runs offscreen, where no tray exists: each test says whether there is one.
        SystemTray::setAvailableForTesting(true);
        clash = new ClashConfig;
        config = new Config;
        appState = new AppState(Mode::rule, {}, 1000);
        live = new LiveState;
        ControllerRegistry::instance().put<UserController>();
        window = new AppWindow;
        auto *label = new QLabel(QStringLiteral("TALVERO"), window);
        label->setAlignment(Qt::AlignCenter);
        window->layout()->addWidget(label);
        helper = std::make_shared<WindowHelper>(window);
        DesktopShell::install(helper);
        trayEvents = new TrayEventManager(*helper);
    }

    void cleanup()
    {
        delete trayEvents;
        DesktopShell::install(nullptr);
        helper.reset();
        delete window;
        ControllerRegistry::instance().remove<UserController>();
        delete live;
        delete appState;
        delete config;
        delete clash;
        SystemTray::setAvailableForTesting(std::nullopt);
        timings() = Timings();
    }

    void trayMenuIsRebuiltOncePerRealChange()
    {
        TrayStateWatcher watcher(holders(), [this](const TrayState &) {
            helper->updateTrayMenu(*live, *appState, false);
        });
        watcher.refresh();
        SystemTray &tray = helper->tray();
        QVERIFY(tray.icon());
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("TalveroApp"));
        QVERIFY(!tray.icon()->icon().isNull());
        QCOMPARE(menuTexts(tray.menu()), (QStringList{"登录", "-", "退出"}));
        QCOMPARE(helper->trayMenu().rebuildCount(), 1);

        // Signed in and connected: a real change of the run state.
        ControllerRegistry::instance().find<UserController>()->setLoggedIn(true);
        ControllerRegistry::instance().put<NodeController>();
        live->setRunTime(1);
        QCOMPARE(helper->trayMenu().rebuildCount(), 2);
        QCOMPARE(menuTexts(tray.menu()).mid(0, 5),
                 (QStringList{"打开面板", "-", "断开连接", "-", "切换模式"}));
        // Holders that notify without a change of the tray's inputs rebuild nothing.
        live->setRunTime(2);
        config->setWindowProps(WindowProps{1000, 680, 5.0, 6.0});
        QCOMPARE(helper->trayMenu().rebuildCount(), 2);
        clash->setMode(Mode::global);
        QCOMPARE(helper->trayMenu().rebuildCount(), 3);
        live->setRunTime(std::nullopt);
        QCOMPARE(helper->trayMenu().rebuildCount(), 4);
        QCOMPARE(menuTexts(tray.menu()).value(2), QStringLiteral("一键加速"));

        // The taskbar made again: the icon is made afresh with the same tooltip and menu.
        const int icons = tray.iconsMade();
        const QStringList before = menuTexts(tray.menu());
        helper->updateTrayMenu(*live, *appState, true);
        QCOMPARE(tray.iconsMade(), icons + 1);
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("TalveroApp"));
        QCOMPARE(tray.icon()->contextMenu(), tray.menu());
        QCOMPARE(menuTexts(tray.menu()), before);

        tray.menu()->adjustSize();
        saveScreen(*tray.menu(), QStringLiteral("shell_tray_menu_signed_in"));
        QMenu *modes = actionNamed(tray.menu(), QStringLiteral("切换模式"))->menu();
        QCOMPARE(menuTexts(modes), (QStringList{"[x] 智能模式", "全局模式"}));
        modes->adjustSize();
        saveScreen(*modes, QStringLiteral("shell_tray_mode_menu"));

        // Checkable items whose choice changes nothing (no application here to act on it) keep
        // their ticks as the state has them.
        const QStringList ticks = menuTexts(tray.menu());
        for (const char *item : {"智能模式", "全局模式", "一键加速"}) {
            QAction *action = actionNamed(tray.menu(), QString::fromUtf8(item));
            QVERIFY(action && action->isCheckable());
            action->trigger();
        }
        QCOMPARE(menuTexts(tray.menu()), ticks);
        ControllerRegistry::instance().remove<NodeController>();
    }

    void hidingPausesDrawingAfterTheDelayAndShowingResumesIt()
    {
        window->setUpDesktop(config->windowProps());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // No icon file lies beside the test program: the window has the built-in icon.
        QCOMPARE(window->windowIcon().availableSizes(), (QList<QSize>{QSize(128, 128)}));
        RenderManager &render = helper->renderManager();

        // Shown again within the delay: no pause happens.
        helper->hideToTray();
        QVERIFY(!window->isVisible());
        QVERIFY(render.pausePending());
        helper->show();
        QVERIFY(window->isVisible());
        QVERIFY(!render.pausePending());
        // Well past the delay: still no pause (a check that nothing happens).
        QTest::qWait(int(timings().renderPauseDelay.count()) * 3);
        QVERIFY(!render.paused());

        // Hidden past the delay: frames stop; shown: they run again.
        helper->toggleVisibility();
        QVERIFY(!window->isVisible());
        QTRY_VERIFY(render.paused());
        QVERIFY(window->framesPaused());
        QVERIFY(!window->updatesEnabled());
        helper->toggleVisibility();
        QVERIFY(window->isVisible());
        QVERIFY(!render.paused());
        QVERIFY(window->updatesEnabled());
        saveScreen(*window, QStringLiteral("shell_window_after_hide_show"));
    }

    void withoutATrayTheWindowIsMinimisedNotHidden()
    {
        // A hidden window could not be brought back where no tray exists.
        SystemTray::setAvailableForTesting(false);
        window->setUpDesktop(config->windowProps());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        helper->hideToTray();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        QVERIFY(helper->renderManager().pausePending());
        // The view hot key brings the minimised window back, and sends it down again.
        helper->toggleVisibility();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        helper->toggleVisibility();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        helper->show();
        QVERIFY(!window->isMinimized());
    }

    void aProfileLinksAddressIsShownAsPlainText()
    {
        window->setUpDesktop(config->windowProps());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        new OverlayRequestsListener(new OverlayLayer(window));
        UiServices::install(std::make_shared<AppUiServices>(window));
        test::ControllerStack stack;
        stack.buildController();
        const struct
        {
            const char *name;
            QString address;
            QString shown; // what the dialog's text holds between blanks
        } cases[]{
            {"written entities stay as written",
             QStringLiteral("https://sub.example/a?n=&lt;b&gt;x&lt;/b&gt;"),
             QStringLiteral("https://sub.example/a?n=&lt;b&gt;x&lt;/b&gt;")},
            {"a right-to-left override shows", QStringLiteral("https://sub.example/\u202Eexe.txt"),
             QStringLiteral("https://sub.example/[U+202E]exe.txt")},
            {"invisible characters show",
             QStringLiteral("https://sub.example/a\u200Bb\u00A0c\u2066d"),
             QStringLiteral("https://sub.example/a[U+200B]b[U+00A0]c[U+2066]d")},
        };
        for (const auto &c : cases) {
            std::optional<Result<>> done;
            stack.controller->onProfileLink(c.address,
                                            [&](const Result<> &result) { done = result; });
            QTRY_VERIFY2(openDialog(), c.name);
            const QString text = openDialog()->content()->toPlainText();
            QVERIFY2(text.contains(QLatin1Char(' ') + c.shown + QLatin1Char(' ')),
                     qPrintable(QLatin1String(c.name) + QLatin1String(": ") + text));
            auto *cancel =
                openDialog()->findChild<QAbstractButton *>(QStringLiteral("ConfirmDialogCancel"));
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_VERIFY(done.has_value());
            QTRY_VERIFY(!openDialog());
        }
        stack.dropController();
        UiServices::install(nullptr);
    }

    void trayItemsRunThroughTheSystemTraysMenu()
    {
        ControllerRegistry::instance().find<UserController>()->setLoggedIn(true);
        helper->updateTrayMenu(*live, *appState, false);
        window->setUpDesktop(config->windowProps());
        helper->hideToTray();
        QTRY_VERIFY(helper->renderManager().paused());

        // "打开面板" through the menu the tray shows: the window comes back; frames run and a
        // pause is scheduled again.
        QAction *open = actionNamed(helper->tray().menu(), QStringLiteral("打开面板"));
        QVERIFY(open);
        open->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!helper->renderManager().paused());
        QVERIFY(helper->renderManager().pausePending());

        // A click on the icon shows the window too.
        helper->hideToTray();
        emit helper->tray().icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        // An id of no item of the current menu does nothing.
        QVERIFY(!helper->tray().trigger(-5));
    }

    void aStoredPositionOffEveryScreenIsNotRestored()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const struct
        {
            const char *name;
            int left;
            int top;
            bool kept;
        } cases[]{
            {"on the screen", screen.x() + 10, screen.y() + 20, true},
            {"left of every screen", screen.x() - 20000, screen.y() + 20, false},
            {"below every screen", screen.x() + 10, screen.bottom() + 5000, false},
            {"only a sliver on the screen", screen.right() - 10, screen.y() + 20, false},
        };
        for (const auto &c : cases) {
            window->setUpDesktop(WindowProps{1000, 680, double(c.top), double(c.left)});
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY2((window->pos() == QPoint(c.left, c.top)) == c.kept, c.name);
            QVERIFY2(AppWindow::reachable(window->geometry()), c.name);
            window->hide();
        }
    }

    void windowGeometryAndLaunchAtStartupFollowTheirEvents()
    {
        QList<bool> applied;
        config->setAppSetting([this] {
            AppSetting setting = config->appSetting();
            setting.autoLaunch = false;
            return setting;
        }());
        WindowEventManager events(
            *config, [] { return nullptr; }, [&](bool wanted) { applied << wanted; });
        events.listenTo(*window);
        config->setWindowProps(WindowProps{1000, 680, 20.0, 10.0});
        window->setUpDesktop(config->windowProps());
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // A move stores top = y and left = x and keeps the size.
        window->move(140, 70);
        QTRY_COMPARE(config->windowProps().left, std::optional<double>(140));
        QCOMPARE(config->windowProps().top, std::optional<double>(70));
        QCOMPARE(config->windowProps().width, 1000.0);

        // Launch at startup: a burst of changes is applied once, with the last value.
        for (const bool value : {true, false, true}) {
            AppSetting setting = config->appSetting();
            setting.autoLaunch = value;
            config->setAppSetting(setting);
        }
        QTRY_COMPARE(applied, QList<bool>{true});
        // Well past the delay: no second apply (a check that nothing happens).
        QTest::qWait(int(timings().debounceDefault.count()) * 3);
        QCOMPARE(applied, QList<bool>{true});
    }
};

TALV_QTEST_MAIN(DesktopShellTest)
#include "desktop_shell_qtest.moc"
