// Start-up: every step runs in order and the first screen follows the stored login state and the
// device type; a failing step ends start-up there.

#include "app/app_root.h"
#include "app/app_root_state.h"
#include "app/app_startup.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "base/app_path.h"
#include "base/device_type.h"
#include "base/preferences_store.h"
#include "control/controller_registry.h"
#include "control/desktop_shell.h"
#include "media/linked_media_facilities.h"
#include "media/tv_button_sound.h"
#include "nodes/region_tab_controller.h"
#include "platform/media_facilities.h"
#include "records/enum_traits.h"
#include "service_api/account_state.h"
#include "service_api/deployment_settings.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace talv;

namespace {

// A loopback port that refuses connections (the IP-country lookup fails at once).
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString topName(const AppRoot &root)
{
    QWidget *top = root.navigator().top();
    return top ? top->objectName() : QString();
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_documents;

    void storeLoginAction(const std::optional<QString> &value)
    {
        QFile::remove(AppPath::preferencesFile());
        if (value) {
            QVERIFY(test::writeFile(AppPath::preferencesFile(),
                                    "{\"login_action\": \"" + value->toUtf8() + "\"}"));
        }
        PreferencesStore::resetForTesting();
    }

    void runStartup(AppStartup &startup, std::optional<StepFailure> &failure, bool &finished)
    {
        startup.main([&](const Result<void, StepFailure> &result) {
            if (!result.ok())
                failure = result.error();
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
    }

    // Starts the client of `device` with nobody signed in.
    void startSignedOutAs(const char *device, AppStartup &startup)
    {
        qputenv(DeviceType::environmentVariable, device);
        DeviceType::resetForTesting();
        storeLoginAction(std::nullopt);
        std::optional<StepFailure> failure;
        bool finished = false;
        runStartup(startup, failure, finished);
        QVERIFY(!failure);
    }

    // Starts the phone client with nobody signed in, at its login page.
    void startPhoneAtLogin(AppStartup &startup)
    {
        startSignedOutAs("phone", startup);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(topName(*startup.root()), QStringLiteral("PhoneLoginPage"));
    }

private slots:
    void initTestCase()
    {
        AppPath::setHomeFolderForTesting(m_home.path());
        AppPath::setDocumentsFolderForTesting(m_documents.path());
        // The URL-scheme handler and the autostart entry go to folders of the test.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qunsetenv("DISPLAY");
        DeploymentSettings &settings = deploymentSettings();
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        settings.apiOrigin = dead;
        settings.geoIpOrigin = dead;
        settings.remoteDocumentUrl = dead + QStringLiteral("/config.json");
        // The camera and sound as the program's media module gives them.
        MediaFacilities::install(std::make_shared<LinkedMediaFacilities>());
    }

    void cleanup()
    {
        qunsetenv(DeviceType::environmentVariable);
        DeviceType::resetForTesting();
        AppPath::setDocumentsFolderForTesting(m_documents.path());
    }

    void initialRouteFollowsLoginActionAndDeviceType_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("stored"); // "<none>" for no entry
        QTest::addColumn<QString>("screen");
        QTest::newRow("desktop, nothing stored") << "windows_pc"
                                                 << "<none>"
                                                 << "DesktopLoginWindow";
        QTest::newRow("desktop, signed in") << "windows_pc"
                                            << "1"
                                            << "DesktopMainFrame";
        QTest::newRow("desktop, signed out") << "windows_pc"
                                             << "0"
                                             << "DesktopLoginWindow";
        QTest::newRow("desktop, other text") << "windows_pc"
                                             << " 1"
                                             << "DesktopLoginWindow";
        QTest::newRow("macos, signed in") << "macos_pc"
                                          << "1"
                                          << "DesktopMainFrame";
        QTest::newRow("tv, signed in") << "tv"
                                       << "1"
                                       << "TvMainPage";
        QTest::newRow("tv, signed out") << "tv"
                                        << "0"
                                        << "TvLoginPage";
        QTest::newRow("phone, signed in") << "phone"
                                          << "1"
                                          << "PhoneMainPage";
        QTest::newRow("tablet, nothing stored") << "tablet"
                                                << "<none>"
                                                << "PhoneLoginPage";
    }
    void initialRouteFollowsLoginActionAndDeviceType()
    {
        QFETCH(QString, device);
        QFETCH(QString, stored);
        QFETCH(QString, screen);
        storeLoginAction(stored == QLatin1String("<none>") ? std::nullopt
                                                           : std::optional<QString>(stored));
        const auto type = enumFromWire<TalvDeviceType>(device);
        QVERIFY(type);
        auto route = AppRoot::openInitialRoute(*type);
        QVERIFY(std::holds_alternative<QWidget *>(route));
        std::unique_ptr<QWidget> widget(std::get<QWidget *>(route));
        QCOMPARE(widget->objectName(), screen);
        QCOMPARE(widget->windowTitle(), screen);
    }

    void unreadablePreferencesGiveNoScreen()
    {
        QVERIFY(test::writeFile(AppPath::preferencesFile(), "not json"));
        PreferencesStore::resetForTesting();
        auto route = AppRoot::openInitialRoute(TalvDeviceType::windows_pc);
        QVERIFY(std::holds_alternative<QString>(route));
        storeLoginAction(std::nullopt);
    }

    void designSizes()
    {
        QCOMPARE(designSizeFor(TalvDeviceType::windows_pc), QSizeF(1000, 680));
        QCOMPARE(designSizeFor(TalvDeviceType::macos_pc), QSizeF(1000, 680));
        QCOMPARE(designSizeFor(TalvDeviceType::tv), QSizeF(1280, 720));
        QCOMPARE(designSizeFor(TalvDeviceType::phone), QSizeF(750, 1082));
        QCOMPARE(designSizeFor(TalvDeviceType::tablet), QSizeF(750, 1082));
    }

    void deviceTypeComesFromTheEnvironment()
    {
        QProcessEnvironment environment;
        QCOMPARE(DeviceType::fromEnvironment(environment), std::nullopt);
        environment.insert(QString::fromLatin1(DeviceType::environmentVariable),
                           QStringLiteral("tv"));
        QCOMPARE(DeviceType::fromEnvironment(environment), TalvDeviceType::tv);
        environment.insert(QString::fromLatin1(DeviceType::environmentVariable),
                           QStringLiteral("TV"));
        QCOMPARE(DeviceType::fromEnvironment(environment), std::nullopt);
        QCOMPARE(DeviceType::current(), TalvDeviceType::windows_pc);
    }

    void desktopStartUpShowsTheFixedWindowAndTheLoginScreen()
    {
        storeLoginAction(std::nullopt);
        AppStartup startup;
        std::optional<StepFailure> failure;
        bool finished = false;
        runStartup(startup, failure, finished);
        QVERIFY2(!failure,
                 failure ? qPrintable(failure->step + QLatin1String(": ") + failure->error.message)
                         : "");

        AppWindow *window = startup.window();
        QVERIFY(window && window->isVisible());
        QVERIFY(!window->firstFrameHeld());
        QCOMPARE(window->size(), QSize(1000, 680));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->windowTitle(), QStringLiteral("TalveroApp"));
        QVERIFY(DesktopShell::current() != nullptr);
        QVERIFY(startup.holders().complete());
        QVERIFY(QFile::exists(m_documents.filePath(QStringLiteral("app_log.txt"))));

        AppRoot *root = startup.root();
        QVERIFY(root);
        QCOMPARE(root->designSize(), QSizeF(1000, 680));
        QTRY_COMPARE(topName(*root), QStringLiteral("DesktopLoginWindow"));
        QTRY_VERIFY(root->state().firstFrameRan());
        QVERIFY(root->appController() != nullptr);
        QVERIFY(ControllerRegistry::instance().contains<RegionTabController>());
        // No button sound on the desktop; its focus shows once the keyboard moves it.
        QVERIFY(!startup.findChild<TvButtonSound *>());
        QVERIFY(!FocusButton::focusAlwaysShown());
        // The new login screen has no field focused, when the window is active too.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), root->navigator().top());

        // The line under the login button is drawn whole.
        const auto registerLineWhole = [root] {
            const auto texts = root->navigator().top()->findChildren<StyledText *>();
            int found = 0;
            for (const StyledText *text : texts) {
                if (text->text() != QStringLiteral("还没有账号，") &&
                    text->text() != QStringLiteral("立即注册"))
                    continue;
                ++found;
                if (text->width() < text->sizeHint().width())
                    return false;
            }
            return found == 2;
        };
        QTRY_VERIFY(registerLineWhole());

        // After a login the home screen comes on top once; the login screen stays below it.
        enterHome(*root);
        enterHome(*root);
        QCOMPARE(topName(*root), QStringLiteral("DesktopMainFrame"));
        QCOMPARE(root->navigator().count(), 2);
        // Nor has the home screen a control focused (the proxy page's speed test was).
        QCOMPARE(QApplication::focusWidget(), root->navigator().top());

        // A page opened above it comes once; back closes only the page on top.
        const auto pageNamed = [] {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("SomePage"));
            return page;
        };
        QPointer<QWidget> page = pageNamed();
        QPointer<QWidget> again = pageNamed();
        ScreenEvents::instance().openPage(page);
        ScreenEvents::instance().openPage(again);
        QCOMPARE(root->navigator().count(), 3);
        QCOMPARE(root->navigator().top(), page.data());
        QTRY_VERIFY(again.isNull());
        ScreenEvents::instance().closePage(root->navigator().widget(1));
        QCOMPARE(root->navigator().count(), 3);
        ScreenEvents::instance().closePage(page);
        QCOMPARE(topName(*root), QStringLiteral("DesktopMainFrame"));
        QTRY_VERIFY(page.isNull());

        // Signed out: a new login screen in place of both, as whole as the first.
        ScreenEvents::instance().requestLogin();
        QTRY_COMPARE(topName(*root), QStringLiteral("DesktopLoginWindow"));
        QCOMPARE(root->navigator().count(), 1);
        QTRY_VERIFY(root->navigator().top()->isVisible());
        QTRY_VERIFY(registerLineWhole());
    }

    void televisionStartUpUsesItsScreensAndDesignSize()
    {
        AppStartup startup;
        startSignedOutAs("tv", startup);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(DesktopShell::current(), nullptr);
        QCOMPARE(startup.window()->size(), QSize(1280, 720));
        QVERIFY(!(startup.window()->windowFlags() & Qt::FramelessWindowHint));
        QTRY_COMPARE(topName(*startup.root()), QStringLiteral("TvLoginPage"));
        // The button sound is prepared (without an audio device here) and the focus always shows.
        // It is made once the first screen shows.
        QTRY_VERIFY(startup.findChild<TvButtonSound *>());
        const auto *sound = startup.findChild<TvButtonSound *>();
        QTRY_COMPARE(sound->state(), TvButtonSound::State::prepared);
        QVERIFY(FocusButton::focusAlwaysShown());
    }

    // The phone and television windows show at once, before the service is chosen, in their
    // pages' colour; the screens come into them later and their first frame is seen although
    // the screens cover the root whole.
    void otherFormsShowTheirWindowFirstAndItsScreensLater_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("ground");
        QTest::newRow("phone") << QByteArray("phone") << QSize(750, 1082) << QColor(Qt::white);
        QTest::newRow("tv") << QByteArray("tv") << QSize(1280, 720) << QColor(0x15, 0x19, 0x23);
    }

    void otherFormsShowTheirWindowFirstAndItsScreensLater()
    {
        QFETCH(QByteArray, device);
        QFETCH(QSize, size);
        QFETCH(QColor, ground);
        qputenv(DeviceType::environmentVariable, device);
        DeviceType::resetForTesting();
        storeLoginAction(std::nullopt);
        AppStartup startup;
        std::optional<StepFailure> failure;
        bool finished = false;
        startup.main([&](const Result<void, StepFailure> &result) {
            if (!result.ok())
                failure = result.error();
            finished = true;
        });
        AppWindow *window = startup.window();
        QVERIFY(window && window->isVisible());
        QVERIFY(!startup.root());
        QCOMPARE(window->size(), size);
        const QImage launch = window->grab().toImage();
        QCOMPARE(launch.pixelColor(launch.rect().center()), ground);

        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(!failure);
        QVERIFY(!window->firstFrameHeld());
        QTRY_VERIFY(startup.root()->state().firstFrameRan());
        QCOMPARE(window->size(), size);
    }

    void phoneStartUpOpensTheNodeSearchAboveTheMainPageAndBackClosesIt()
    {
        AppStartup startup;
        startPhoneAtLogin(startup);
        if (QTest::currentTestFailed())
            return;
        AppRoot *root = startup.root();
        enterHome(*root);
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneMainPage"));
        QWidget *window = startup.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto tapAt = [window](QPoint at) {
            QWidget *under = window->childAt(at);
            QVERIFY(under);
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
        };
        const auto middleOf = [window](const QWidget *widget) {
            return widget->mapTo(window, widget->rect().center());
        };

        // "代理" in the middle of the bar shows the proxy tab; its search icon opens the search
        // above the main page, whose back icon closes it again.
        auto *bar = root->findChild<QWidget *>(QStringLiteral("PhoneBottomBar"));
        QVERIFY(bar);
        tapAt(middleOf(bar));
        auto *proxy = root->findChild<QWidget *>(QStringLiteral("PhoneProxyTab"));
        QVERIFY(proxy);
        QTRY_VERIFY(proxy->isVisible());
        auto *search = proxy->findChild<QWidget *>(QStringLiteral("phoneSearchIcon"));
        QVERIFY(search);
        tapAt(middleOf(search));
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneNodeSearchPage"));
        QCOMPARE(root->navigator().count(), 3);
        auto *back =
            root->navigator().top()->findChild<QWidget *>(QStringLiteral("phoneSearchBack"));
        QVERIFY(back);
        tapAt(middleOf(back));
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneMainPage"));
        QCOMPARE(root->navigator().count(), 2);
        // The main page's plan request has ended (the service is not there) before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(AccountState::instance().planLoadFailed(), 20000);
    }

    void phoneAccountPagesOpenAboveEachOtherAndLogoutLeavesOnlyTheLoginPage()
    {
        AppStartup startup;
        startPhoneAtLogin(startup);
        if (QTest::currentTestFailed())
            return;
        AppRoot *root = startup.root();
        QWidget *window = startup.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto tap = [root](const char *name) {
            auto *widget = root->navigator().top()->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget && widget->isVisible(), name);
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        };

        // Login page, register page, terms; back twice, the typed e-mail still there.
        tap("registerLink");
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneRegisterPage"));
        auto *email =
            root->navigator().top()->findChild<QLineEdit *>(QStringLiteral("registerEmail"));
        QVERIFY(email);
        QTest::mouseClick(email, Qt::LeftButton);
        QTest::keyClicks(email, QStringLiteral("new@example.org"));
        tap("termsLink");
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneTermsPage"));
        QCOMPARE(root->navigator().count(), 3);
        tap("backIcon");
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneRegisterPage"));
        QCOMPARE(email->text(), QStringLiteral("new@example.org"));
        tap("backIcon");
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneLoginPage"));
        QCOMPARE(root->navigator().count(), 1);

        // Signed in, the tools tab's 退出登录 leaves a new login page alone.
        QPointer<QWidget> firstLogin = root->navigator().top();
        enterHome(*root);
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneMainPage"));
        auto *bar = root->findChild<QWidget *>(QStringLiteral("PhoneBottomBar"));
        QVERIFY(bar);
        // "工具", the right third of the bar.
        const QPoint at = bar->mapTo(window, QPoint(bar->width() * 5 / 6, bar->height() / 2));
        QWidget *under = window->childAt(at);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
        auto *tools = root->findChild<QWidget *>(QStringLiteral("PhoneToolsTab"));
        QVERIFY(tools);
        QTRY_VERIFY(tools->isVisible());
        tap("logoutButton");
        QTRY_COMPARE(topName(*root), QStringLiteral("PhoneLoginPage"));
        QCOMPARE(root->navigator().count(), 1);
        QTRY_VERIFY(!firstLogin);
        QCOMPARE(PreferencesStore::instance().preferences()->value(
                     QString::fromLatin1(PreferencesStore::loginActionKey)),
                 std::optional<QString>(QStringLiteral("0")));
        QTRY_VERIFY_WITH_TIMEOUT(AccountState::instance().planLoadFailed(), 20000);
    }

    void aLockFileThatCannotBeLockedRefusesToStart()
    {
        // A folder stands where the lock file belongs: whether another client runs cannot be
        // told, so this one does not start, and says which file is in the way.
        storeLoginAction(std::nullopt);
        const QString lockFile = AppPath::lockFile();
        QFile::remove(lockFile);
        QVERIFY(QDir().mkpath(lockFile));
        AppStartup startup;
        std::optional<StepFailure> failure;
        bool finished = false;
        runStartup(startup, failure, finished);
        QDir(lockFile).removeRecursively();
        QVERIFY(failure);
        QCOMPARE(failure->step, QStringLiteral("single instance"));
        QVERIFY2(failure->error.message.contains(lockFile), qPrintable(failure->error.message));
        QVERIFY(!startup.root());
        QVERIFY(!startup.holders().config);
    }

    void aFailingStepEndsStartUpThere()
    {
        // The documents folder lies below a plain file: the log file cannot be made.
        const QString blocker = m_home.filePath(QStringLiteral("blocker"));
        QVERIFY(test::writeFile(blocker, "x"));
        AppPath::setDocumentsFolderForTesting(blocker + QStringLiteral("/Documents"));
        AppStartup startup;
        std::optional<StepFailure> failure;
        bool finished = false;
        runStartup(startup, failure, finished);
        QVERIFY(failure);
        QCOMPARE(failure->step, QStringLiteral("log file"));
        QVERIFY(!startup.root());
        QVERIFY(!startup.holders().config);
        QVERIFY(startup.window() && !startup.window()->isVisible());
    }
};

TALV_QTEST_MAIN(StartupTest)
#include "startup_qtest.moc"
