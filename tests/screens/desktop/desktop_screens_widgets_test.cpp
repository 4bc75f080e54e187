// The desktop main frame and its pages on the real controllers, with the stand-in core behind the
// application controller and the service peer behind the process's API client: what a user sees
// and what each press does.

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/profile_services.h"
#include "control/ui_services.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "platform/memory_secret_store.h"
#include "records/app_state.h"
#include "records/live_state.h"
#include "records/traffic.h"
#include "screens/desktop/desktop_connect_button.h"
#include "screens/desktop/desktop_dropdown.h"
#include "screens/desktop/desktop_home_page.h"
#include "screens/desktop/desktop_main_frame.h"
#include "screens/desktop/desktop_plan_card.h"
#include "screens/desktop/desktop_proxy_page.h"
#include "screens/desktop/desktop_tab_item.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/deployment_settings.h"
#include "service_api/overlay_requests.h"
#include "service_api/update_controller.h"
#include "support/controller_stack.h"
#include "support/screen_helpers.h"
#include "support/screen_test_stack.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/desktop_toast.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/search_box.h"
#include "ui_kit/update_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;
using namespace std::chrono_literals;

namespace {

// A tap where a user's would land: on the widget the window shows at the middle of `widget`.
void tapMiddleOf(QWidget *widget)
{
    tapWhereShown(widget, widget->rect().center());
}

// Typed as a keyboard with an input method does: one key event per character, any script.
void typeText(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class DesktopScreensTest : public testing::Test, protected ScreenTestStack
{
protected:
    static void SetUpTestSuite() { startPeer(); }
    static void TearDownTestSuite() { stopPeer(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpScreens(QSizeF(1000, 680)));
        buildController();
        GlobalState::instance().setAppController(controller.get());
        recordToasts();
        window.resize(1000, 680);
        layer = new OverlayLayer(&window);
    }

    void TearDown() override
    {
        frame.reset();
        delete layer;
        tearDownScreens();
    }

    // An account on the peer, signed in through a token the peer knows. `user` and `usage` are
    // laid over the peer's own defaults.
    void signedIn(const QJsonObject &user, const QJsonValue &usage)
    {
        const QString email = QStringLiteral("plan@talvero.test");
        QJsonObject account = user;
        account.insert(QStringLiteral("email"), email);
        account.insert(QStringLiteral("usage"), usage);
        peer->account(account);
        peer->token(QStringLiteral("plan-token"), email);
        ApiClient::instance().setToken(QStringLiteral("plan-token"));
    }

    // The main frame in the window, shown.
    DesktopMainFrame &showFrame()
    {
        frame = std::make_unique<DesktopMainFrame>(&window);
        frame->setGeometry(0, 0, 1000, 680);
        // A frame made anew in a window already shown is hidden until shown itself.
        frame->show();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *frame;
    }

    QWidget window;
    OverlayLayer *layer = nullptr;
    std::unique_ptr<DesktopMainFrame> frame;
};

TEST_F(DesktopScreensTest, TheFrameStartsOnHomeAndTabsSwapThePagesAnew)
{
    NodeController &present = ControllerRegistry::instance().put<NodeController>([] {
        return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
    });
    DesktopMainFrame &f = showFrame();
    EXPECT_EQ(f.selectedTab(), 0);
    EXPECT_EQ(f.currentPage(), f.homePage());
    EXPECT_EQ(f.hoveredWindowButton(), -1);
    // The frame binds to the controller already registered.
    EXPECT_EQ(ControllerRegistry::instance().find<NodeController>(), &present);

    QTest::mouseClick(f.tabItem(1), Qt::LeftButton);
    EXPECT_EQ(f.selectedTab(), 1);
    QPointer<QWidget> proxy = f.currentPage();
    ASSERT_TRUE(qobject_cast<DesktopProxyPage *>(proxy));
    EXPECT_TRUE(f.tabItem(1)->selected());
    EXPECT_FALSE(f.tabItem(0)->selected());
    // The same tab again keeps the page.
    QTest::mouseClick(f.tabItem(1), Qt::LeftButton);
    EXPECT_EQ(f.currentPage(), proxy);
    QTest::mouseClick(f.tabItem(2), Qt::LeftButton);
    EXPECT_EQ(f.currentPage()->objectName(), QStringLiteral("DesktopToolsPage"));
    ASSERT_TRUE(soon([&] { return proxy.isNull(); }, 2000));
    QTest::mouseClick(f.tabItem(0), Qt::LeftButton);
    EXPECT_EQ(f.currentPage(), f.homePage());

    // The home page's 切换 link selects the proxy tab as the tab does.
    QTest::mouseClick(f.homePage(), Qt::LeftButton, {}, f.homePage()->switchLinkRect().center());
    EXPECT_EQ(f.selectedTab(), 1);
    EXPECT_TRUE(qobject_cast<DesktopProxyPage *>(f.currentPage()));
}

TEST_F(DesktopScreensTest, ATabChangeSlidesTheNewPageInOverItsTime)
{
    timings().pageAnimation = 400ms;
    DesktopMainFrame &f = showFrame();
    QWidget *home = f.homePage();
    const int width = home->width();
    ASSERT_GT(width, 0);

    // A tab further down comes in from the right while home leaves to the left.
    QTest::mouseClick(f.tabItem(1), Qt::LeftButton);
    QPointer<QWidget> proxy = f.currentPage();
    ASSERT_TRUE(qobject_cast<DesktopProxyPage *>(proxy));
    EXPECT_TRUE(f.sliding());
    EXPECT_EQ(f.selectedTab(), 1);
    ASSERT_TRUE(soon([&] { return proxy->x() > 0 && proxy->x() < width; }, 2000));
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->x(), proxy->x() - width);
    const int midway = proxy->x();
    ASSERT_TRUE(soon([&] { return !f.sliding(); }, 2000));
    EXPECT_EQ(proxy->geometry(), QRect(QPoint(0, 0), home->size()));
    EXPECT_LT(proxy->x(), midway);
    EXPECT_FALSE(home->isVisible());

    // Back to home: it comes in from the left, and the proxy page is gone once out of sight.
    QTest::mouseClick(f.tabItem(0), Qt::LeftButton);
    EXPECT_EQ(f.currentPage(), home);
    ASSERT_TRUE(soon([&] { return home->x() < 0 && home->x() > -width; }, 2000));
    EXPECT_EQ(proxy->x(), home->x() + width);
    ASSERT_TRUE(soon([&] { return proxy.isNull(); }, 2000));
    EXPECT_EQ(home->pos(), QPoint(0, 0));

    // A tab tapped during a slide ends that slide first: no page is left behind.
    QTest::mouseClick(f.tabItem(1), Qt::LeftButton);
    proxy = f.currentPage();
    QTest::mouseClick(f.tabItem(2), Qt::LeftButton);
    EXPECT_EQ(f.currentPage()->objectName(), QStringLiteral("DesktopToolsPage"));
    ASSERT_TRUE(soon([&] { return proxy.isNull(); }, 2000));
    EXPECT_FALSE(home->isVisible());
    ASSERT_TRUE(soon([&] { return !f.sliding(); }, 2000));
    EXPECT_EQ(f.currentPage()->pos(), QPoint(0, 0));
    EXPECT_EQ(f.findChildren<DesktopProxyPage *>().size(), 0);
}

TEST_F(DesktopScreensTest, OnlyTheWindowButtonUnderThePointerShowsItsHoverLook)
{
    DesktopMainFrame &f = showFrame();
    QTest::mouseMove(&f, f.minimiseButtonRect().center());
    EXPECT_EQ(f.hoveredWindowButton(), 0);
    QTest::mouseMove(&f, f.closeButtonRect().center());
    EXPECT_EQ(f.hoveredWindowButton(), 1);
    QTest::mouseMove(&f, QPoint(500, 20));
    EXPECT_EQ(f.hoveredWindowButton(), -1);
}

TEST_F(DesktopScreensTest, TheWindowButtonsStayWithinReachWhileADialogIsOpen)
{
    DesktopMainFrame &f = showFrame();
    ASSERT_TRUE(showDesktopUpdateDialog(nullptr, true, QStringLiteral("https://d/T_v2-0-0.exe"),
                                        QStringLiteral("2.0.0")));
    ASSERT_TRUE(layer->isOpen(UpdateController::dialogTag()));
    // What a press at a point of the window reaches: the frame at its own buttons, the dialog's
    // backdrop everywhere else.
    const auto under = [&](const QPoint &inFrame) {
        return window.childAt(f.mapTo(&window, inFrame));
    };
    EXPECT_EQ(under(f.closeButtonRect().center()), &f);
    EXPECT_EQ(under(f.minimiseButtonRect().center()), &f);
    QWidget *tab = under(f.tabItem(1)->geometry().center());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->objectName(), QStringLiteral("OverlayDialog"));

    const QPoint minimise = f.minimiseButtonRect().center();
    QTest::mouseClick(under(minimise), Qt::LeftButton, {}, minimise);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(layer->isOpen(UpdateController::dialogTag()));
}

TEST_F(DesktopScreensTest, ConnectButtonFollowsThePlanAndTheRunState)
{
    int starts = 0;
    int stops = 0;
    DesktopConnectButton button([&] { ++starts; }, [&] { ++stops; });

    // Without a plan (none known, or class 0) every press opens the website and nothing else.
    for (const std::optional<int> planClass : {std::optional<int>(), std::optional<int>(0)}) {
        if (planClass)
            planOfClass(*planClass);
        button.toggle();
        EXPECT_EQ(button.label(), QStringLiteral("一键加速"));
        EXPECT_FALSE(button.started());
    }
    EXPECT_EQ(ui->opened.size(), 2);
    EXPECT_TRUE(ui->opened.value(0).startsWith(QStringLiteral("https://")));
    EXPECT_EQ(starts, 0);

    planOfClass(2);
    button.toggle();
    EXPECT_EQ(button.label(), QStringLiteral("连接中..."));
    EXPECT_TRUE(button.rotating());
    EXPECT_EQ(starts, 1);
    // The ring turns while the start runs.
    const double angle = button.ringAngle();
    ASSERT_TRUE(soon([&] { return button.ringAngle() != angle; }, 2000));
    // Connected only when the run state says so.
    button.setStatus(SDConnectStatus::connected);
    EXPECT_EQ(button.label(), QStringLiteral("断开连接"));
    EXPECT_FALSE(button.rotating());
    button.toggle();
    EXPECT_EQ(button.label(), QStringLiteral("一键加速"));
    EXPECT_EQ(stops, 1);

    // A start that fails turns the button back, ready for the next press.
    button.toggle();
    button.setStatus(SDConnectStatus::wait);
    EXPECT_FALSE(button.started());
    EXPECT_FALSE(button.rotating());
    button.toggle();
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(stops, 1);
}

TEST_F(DesktopScreensTest, HomeConnectsThroughTheCoreAndAStopCancelsAPendingStart)
{
    planOfClass(2);
    DesktopMainFrame &f = showFrame();
    DesktopConnectButton *button = f.homePage()->connectButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->status(), SDConnectStatus::connecting);
    ASSERT_TRUE(soon([&] { return button->status() == SDConnectStatus::connected; }, 10000));
    EXPECT_TRUE(controller->state().isStart() || controller->state().startTime().has_value());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->status(), SDConnectStatus::wait);
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));

    // Pressed off while the start is still pending: the late start is stopped again and the
    // button stays off.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->status(), SDConnectStatus::wait);
    // The late start comes due (nothing to watch: it is undone at once).
    QTest::qWait(int(timings().connectDelay.count()) * 4);
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
    EXPECT_EQ(button->status(), SDConnectStatus::wait);
}

TEST_F(DesktopScreensTest, AHomePageShowsTheConnectionAsItIs)
{
    planOfClass(2);
    const auto waitFor = [](const std::function<bool()> &condition) {
        return QTest::qWaitFor(condition, 10000);
    };
    // Started without the button (a hot key; the start-up restore goes the same way), before the
    // page is shown: the page shows it running, and its first press disconnects. (Once the run
    // time counts, so that its end below is the end of that stop.)
    controller->toggleStart();
    ASSERT_TRUE(waitFor([&] { return live.runTime().has_value(); }));
    DesktopMainFrame &f = showFrame();
    DesktopConnectButton *button = f.homePage()->connectButton();
    EXPECT_EQ(button->label(), QStringLiteral("断开连接"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    ASSERT_TRUE(waitFor([&] { return !live.runTime().has_value(); }));
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));

    // Started and stopped by the hot key while the page is shown: the button follows. (The hot
    // key stops once the run time counts.)
    controller->toggleStart();
    ASSERT_TRUE(waitFor([&] { return live.runTime().has_value(); }));
    EXPECT_EQ(button->label(), QStringLiteral("断开连接"));
    controller->toggleStart();
    ASSERT_TRUE(waitFor([&] { return button->label() == QStringLiteral("一键加速"); }));

    // Connected with the button, then the page replaced (as by signing out and in again): the
    // new page shows the connection, and its first press disconnects.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return button->status() == SDConnectStatus::connected; }));
    frame.reset();
    DesktopMainFrame &again = showFrame();
    button = again.homePage()->connectButton();
    EXPECT_EQ(button->label(), QStringLiteral("断开连接"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->status(), SDConnectStatus::wait);
    ASSERT_TRUE(waitFor([&] { return !controller->state().startTime().has_value(); }));
}

TEST_F(DesktopScreensTest, AFailedConnectTellsTheUserWhyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString refusing = dir.filePath(QStringLiteral("refusing.json"));
    ASSERT_TRUE(writeFile(refusing, R"({"methods": {"startListener": {"data": false}}})"));
    GlobalState::instance().setAppController(nullptr);
    dropController();
    qputenv("TALV_CORE_SCRIPT", refusing.toLocal8Bit());
    buildController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000));
    qunsetenv("TALV_CORE_SCRIPT");
    GlobalState::instance().setAppController(controller.get());
    planOfClass(2);

    DesktopMainFrame &f = showFrame();
    DesktopConnectButton *button = f.homePage()->connectButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->label(), QStringLiteral("连接中..."));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return button->label() == QStringLiteral("一键加速"); }, 10000));
    EXPECT_EQ(toasts,
              QStringList({QStringLiteral("连接失败：The proxy port 7790 could not be opened; "
                                          "another program may be using it.")}));
    EXPECT_FALSE(controller->state().startTime().has_value());
}

TEST_F(DesktopScreensTest, SpeedsShowTheNewestSampleInItsUnitPerSecond)
{
    // Before the first sample: zero bytes a second.
    EXPECT_EQ(DesktopHomePage::readSpeeds(), SpeedFigures{});
    EXPECT_EQ(SpeedFigures{}.uploadSpeed + SpeedFigures{}.uploadUnit, QStringLiteral("0B/s"));
    const struct
    {
        qint64 up;
        qint64 down;
        const char *upText;
        const char *upUnit;
        const char *downText;
        const char *downUnit;
    } cases[] = {
        {1536, 0, "1.50", "KB/s", "0", "B/s"},
        {1024, 2048, "1024", "B/s", "2", "KB/s"},
        {0, 3407872, "0", "B/s", "3.25", "MB/s"},
    };
    for (const auto &c : cases) {
        live.addTraffic(Traffic::create(c.up, c.down));
        const SpeedFigures speeds = DesktopHomePage::readSpeeds();
        EXPECT_EQ(speeds.uploadSpeed, QLatin1String(c.upText));
        EXPECT_EQ(speeds.uploadUnit, QLatin1String(c.upUnit));
        EXPECT_EQ(speeds.downloadSpeed, QLatin1String(c.downText));
        EXPECT_EQ(speeds.downloadUnit, QLatin1String(c.downUnit));
    }
}

TEST_F(DesktopScreensTest, TheSpeedsOnHomeFollowTheTrafficAndGoBackToZeroOnAStop)
{
    showFrame();
    const auto shown = [this]() -> QString {
        const SpeedFigures &speeds = frame->homePage()->speeds();
        return speeds.uploadSpeed + speeds.uploadUnit + QLatin1Char(' ') + speeds.downloadSpeed +
               speeds.downloadUnit;
    };
    EXPECT_EQ(shown(), QStringLiteral("0B/s 0B/s"));
    live.addTraffic(Traffic::create(1536, 3407872));
    EXPECT_EQ(shown(), QStringLiteral("1.50KB/s 3.25MB/s"));
    // A page shown afresh shows them too.
    frame.reset();
    showFrame();
    EXPECT_EQ(shown(), QStringLiteral("1.50KB/s 3.25MB/s"));

    // The stop clears the samples: the page goes back to zero without a traffic pass.
    std::optional<Result<>> stopped;
    controller->updateStatus(false, [&](const Result<> &status) { stopped = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.has_value(); }, 10000));
    EXPECT_EQ(shown(), QStringLiteral("0B/s 0B/s"));
}

TEST_F(DesktopScreensTest, PlanCardTrafficAndShopLabel)
{
    const struct
    {
        const char *used;
        const char *total;
        const char *text;
    } cases[] = {
        {"0.0", "1.0", "0.0GB / 1.0GB"},
        {"12.34", "100", "12.34GB / 100GB"},
        {"1536.00", "2048", "1.50TB / 2.00TB"},
        {"10.00", "1023", "10.00GB / 1023GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopPlanCard::trafficText(QLatin1String(c.used), QLatin1String(c.total)),
                  QLatin1String(c.text));

    DesktopPlanCard card;
    card.resize(850, 156);
    EXPECT_EQ(card.shopLabel(), QStringLiteral("立即购买"));
    card.setPlan({.packageName = QStringLiteral("星辰")});
    EXPECT_EQ(card.shopLabel(), QStringLiteral("立即续费"));
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.shopButtonRect().center());
    ASSERT_EQ(ui->opened.size(), 1);
    EXPECT_EQ(ui->opened.first(), deploymentSettings().shopPageUrl());
}

TEST_F(DesktopScreensTest, ModeFromThePopupOrTheTrayRunsTheModeSwitch)
{
    QList<int> changes;
    DesktopDropdown dropdown({.labels = {QStringLiteral("智能模式"), QStringLiteral("全局模式")},
                              .onChanged = [&](int index) { changes.append(index); }},
                             &window);
    dropdown.setGeometry(100, 100, 160, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(&dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown.isOpen());
    QPointer<QWidget> popup = dropdown.popup();
    ASSERT_TRUE(popup);
    // Directly under the header, left-aligned with it.
    EXPECT_EQ(popup->geometry().topLeft(), dropdown.mapToGlobal(QPoint(0, 44)));
    // The window is cut to its rounded shape: without a compositor its corners would show
    // black, not the screen behind them.
    const QRegion shape = popup->mask();
    const QRect box = popup->rect();
    EXPECT_TRUE(shape.contains(box.center()));
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(shape.contains(QPoint(box.center().x(), box.top())));
    // Its shadow lies in the window under it, reaching past every edge and darkening what it
    // covers just below the menu, and it goes with the menu.
    QPointer<QWidget> shadow = window.findChild<QWidget *>(QStringLiteral("modePopupShadow"));
    ASSERT_TRUE(shadow);
    const QRect menu(window.mapFromGlobal(popup->pos()), popup->size());
    const QRect under(shadow->mapTo(&window, QPoint(0, 0)), shadow->size());
    EXPECT_TRUE(under.contains(menu.adjusted(-2, -1, 2, 4))) << under.x() << "," << under.y();
    EXPECT_GT(shadow->grab()
                  .toImage()
                  .pixelColor(menu.center().x() - under.x(), menu.bottom() + 2 - under.y())
                  .alpha(),
              0);
    // A press beside the popup closes it and picks nothing.
    popup->close();
    ASSERT_TRUE(soon([&] { return !dropdown.isOpen(); }, 5000));
    ASSERT_TRUE(soon([&] { return shadow.isNull(); }, 5000));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(dropdown.currentLabel(), QStringLiteral("智能模式"));

    QTest::mouseClick(&dropdown, Qt::LeftButton);
    QWidget *row = dropdown.popup()->findChild<QWidget *>(QStringLiteral("modeItem1"));
    ASSERT_TRUE(row);
    // The rows are drawn at the scale of the window the menu opens from, not of the small menu.
    window.resize(1500, 1020);
    EXPECT_DOUBLE_EQ(DesignScale::of(row).factor(), 1.5);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(soon([&] { return !dropdown.isOpen(); }, 5000));
    EXPECT_EQ(changes, QList<int>({1}));
    EXPECT_EQ(dropdown.currentLabel(), QStringLiteral("全局模式"));

    // A choice made elsewhere reaches the same state.
    dropdown.select(0);
    EXPECT_EQ(changes, QList<int>({1, 0}));
    EXPECT_EQ(dropdown.currentLabel(), QStringLiteral("智能模式"));
}

TEST_F(DesktopScreensTest, HomeModeSwitchUsesTheNodeShownAndTellsOnlyWhatHappened)
{
    // The core's requests journaled.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString journal = dir.filePath(QStringLiteral("journal.jsonl"));
    GlobalState::instance().setAppController(nullptr);
    dropController();
    qputenv("TALV_CORE_JOURNAL", journal.toLocal8Bit());
    buildController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000));
    qunsetenv("TALV_CORE_JOURNAL");
    GlobalState::instance().setAppController(controller.get());
    const auto proxyChanges = [&journal] { return coreProxyChanges(journal); };
    const auto pickMode = [](DesktopDropdown *dropdown, int index) {
        QTest::mouseClick(dropdown, Qt::LeftButton);
        QWidget *row = dropdown->popup()->findChild<QWidget *>(QStringLiteral("modeItem") +
                                                               QString::number(index));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dropdown->isOpen(); }, 5000));
    };

    // The catalogue's reset to the smart mode after its registration comes before anything here.
    timings().nodeModeResetDelay = std::chrono::milliseconds(0);
    // No node to switch with: 全局模式 changes nothing, says nothing, and the header stays.
    NodeController &nodes = nodesOf({});
    ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(0);
    DesktopMainFrame &f = showFrame();
    DesktopDropdown *mode = f.homePage()->modeDropdown();
    pickMode(mode, 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(mode->currentLabel(), QStringLiteral("智能模式"));
    EXPECT_EQ(clash.mode(), Mode::rule);
    EXPECT_EQ(nodes.modeIndex(), 0);

    // 香港 02 picked under 全部, then 东亚 shown (whose second card is 日本 03).
    nodesOf({QStringLiteral("美国 01"), QStringLiteral("香港 02"), QStringLiteral("日本 03")});
    f.selectTab(1);
    auto *page = qobject_cast<DesktopProxyPage *>(f.currentPage());
    ASSERT_TRUE(page);
    QListView *grid = page->grid();
    const QModelIndex second = grid->model()->index(1, 0);
    ASSERT_EQ(second.data().toString(), QStringLiteral("香港 02"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(second).center());
    QTest::mouseClick(page->chip(1), Qt::LeftButton);
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("日本 03"));
    f.selectTab(0);
    const qsizetype before = proxyChanges().size();
    pickMode(mode, 1);
    EXPECT_EQ(toasts.last(), QStringLiteral("已切换到全局模式"));
    EXPECT_EQ(mode->currentLabel(), QStringLiteral("全局模式"));
    EXPECT_EQ(f.homePage()->currentNodeText(), QStringLiteral("香港 02"));
    EXPECT_EQ(clash.mode(), Mode::global);
    EXPECT_EQ(nodes.modeIndex(), 1);
    // The node shown goes with the mode, never the one at the same place of the tab shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return proxyChanges().mid(before).contains(QStringLiteral("GLOBAL/香港 02")); },
        5000));
    EXPECT_FALSE(proxyChanges().contains(QStringLiteral("GLOBAL/日本 03")));

    // Any other index does nothing.
    const qsizetype said = toasts.size();
    f.homePage()->onModeChanged(7);
    EXPECT_EQ(toasts.size(), said);
    EXPECT_EQ(mode->currentLabel(), QStringLiteral("全局模式"));
}

TEST_F(DesktopScreensTest, ProxyPageFiltersSearchesAndPicks)
{
    NodeController &nodes = nodesOf({QStringLiteral("香港 01"), QStringLiteral("日本 02"),
                                     QStringLiteral("美国 03"), QStringLiteral("德国 04")});
    ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(0);
    DesktopMainFrame &f = showFrame();
    f.selectTab(1);
    auto *page = qobject_cast<DesktopProxyPage *>(f.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shownCount(), 4);

    const struct
    {
        int tab;
        int shown;
    } regions[] = {{1, 2}, {2, 1}, {3, 1}, {4, 0}, {0, 4}};
    for (const auto &r : regions) {
        QTest::mouseClick(page->chip(r.tab), Qt::LeftButton);
        EXPECT_EQ(page->shownCount(), r.shown) << r.tab;
        EXPECT_TRUE(page->chip(r.tab)->selected());
        // An empty region shows the empty look instead of the grid.
        EXPECT_EQ(page->grid()->isVisible(), r.shown > 0) << r.tab;
    }

    // A keyword typed while 东亚 is selected searches all nodes; a chip afterwards shows its
    // whole region though the keyword stays in the box.
    QTest::mouseClick(page->chip(1), Qt::LeftButton);
    SearchBox *search = page->searchBox();
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_TRUE(soon([&] { return search->field()->hasFocus(); }, 2000));
    typeText(search->field(), QStringLiteral("国"));
    EXPECT_TRUE(page->chip(0)->selected());
    EXPECT_EQ(page->shownCount(), 2);
    QTest::mouseClick(page->chip(1), Qt::LeftButton);
    EXPECT_EQ(page->shownCount(), 2);
    EXPECT_EQ(search->field()->text(), QStringLiteral("国"));

    // Picking a card selects the node, tells the user and moves the home page's pill.
    QTest::mouseClick(page->chip(0), Qt::LeftButton);
    QListView *grid = page->grid();
    const QModelIndex third = grid->model()->index(2, 0);
    const QString name = third.data().toString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    EXPECT_EQ(nodes.selectedName(), name);
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到") + name + QStringLiteral("节点")));
    EXPECT_EQ(f.homePage()->currentNodeText(), name);

    // Three cards a row at every size, also where the grid's width divides by three (1.5x).
    for (const QSize size : {QSize(1000, 680), QSize(1500, 1020)}) {
        window.resize(size);
        f.setGeometry(QRect(QPoint(0, 0), size));
        const auto rowOf = [grid](int row) {
            return grid->visualRect(grid->model()->index(row, 0)).top();
        };
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return rowOf(2) == rowOf(0) && rowOf(3) > rowOf(0); }, 2000))
            << size.width();
    }
}

TEST_F(DesktopScreensTest, SearchBoxReportsEachKeystrokeFoldsBackAndClears)
{
    QStringList keywords;
    int clears = 0;
    SearchBox box(
        SearchBox::Look::desktop(), [&](const QString &text) { keywords.append(text); },
        [&] { ++clears; }, &window);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 200, 100, 30);
    box.setGeometry(300, 100, 200, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.expanded());
    EXPECT_FALSE(box.fieldVisible());
    ASSERT_TRUE(soon([&] { return box.fieldVisible() && box.field()->hasFocus(); }, 2000));
    QTest::keyClicks(box.field(), QStringLiteral("jp"));
    EXPECT_EQ(keywords, QStringList({QStringLiteral("j"), QStringLiteral("jp")}));
    // The action key keeps it open.
    QTest::keyClick(box.field(), Qt::Key_Return);
    // Well past the delay: it stays open (a check that nothing happens).
    QTest::qWait(int(timings().searchCollapseDelay.count()) * 3);
    EXPECT_TRUE(box.expanded());

    // The clear mark empties the field, keeps it open and focused, and is no keystroke.
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.clearRect().center());
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(box.field()->text().isEmpty());
    EXPECT_EQ(keywords.size(), 2);
    EXPECT_TRUE(box.field()->hasFocus());

    // Focus elsewhere folds it back; the text stays for the next time.
    QTest::keyClicks(box.field(), QStringLiteral("u"));
    other->setFocus();
    ASSERT_TRUE(soon([&] { return !box.expanded(); }, 2000));
    EXPECT_FALSE(box.fieldVisible());
    EXPECT_EQ(box.field()->text(), QStringLiteral("u"));
}

TEST_F(DesktopScreensTest, AFailedRefreshSaysSoInTheSharedToast)
{
    nodesOf({QStringLiteral("香港 01")});
    DesktopMainFrame &f = showFrame();
    f.selectTab(1);
    auto *page = qobject_cast<DesktopProxyPage *>(f.currentPage());
    ASSERT_TRUE(page);
    // No subscription can be had here: the refresh fails and the page is ready again.
    page->onRefresh();
    ASSERT_TRUE(soon([&] { return !page->refreshing(); }, 10000));
    auto *toast =
        qobject_cast<DesktopToast *>(layer->dialogContent(QStringLiteral("custom_dialog")));
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("刷新失败"));
    EXPECT_EQ(toast->status(), 2);
    EXPECT_EQ(layer->openDialogs(), 1);
}

TEST_F(DesktopScreensTest, ThePlanFromTheServiceDecidesTheCardAndWhatConnectDoes)
{
    const auto usage = [](int planClass, const char *unused, double total, int unusedPercent) {
        return QJsonObject{{"class", planClass},
                           {"class_expire", "2027-03-01 00:00:00"},
                           {"unused_traffic", unused},
                           {"total_traffic", total},
                           {"last_used_traffic", "0B"},
                           {"today_used_traffic", "0B"},
                           {"unused_traffic_percent", unusedPercent},
                           {"node_speedlimit", 0},
                           {"node_iplimit", 0}};
    };
    const double gb100 = 107374182400.0;
    const struct
    {
        const char *what;
        QJsonObject user;
        QJsonValue usage;
        const char *tier;
        const char *traffic;
        double percent;
        const char *shop;
        bool connects; // else the press only opens the website
    } cases[] = {
        {"active plan",
         {{"class", 4}, {"class_expire", "2027-03-01 00:00:00"}, {"total_traffic", gb100}},
         usage(4, "37.5GB", gb100, 37),
         "星辰",
         "62.50GB / 100GB",
         0.63,
         "立即续费",
         true},
        // A plan without a traffic quota: no total anywhere; the card shows zero of zero and
        // the plan still connects.
        {"plan without quota",
         {{"class", 4}, {"class_expire", "2027-03-01 00:00:00"}, {"total_traffic", QJsonValue()}},
         usage(4, "0GB", 0, 100),
         "星辰",
         "0.00GB / 0GB",
         0.02,
         "立即续费",
         true},
        // The service turns an expired plan into class 0: buying is offered, and connect sends
        // the user to the website.
        {"expired plan",
         {{"class", 0}, {"class_expire", "2026-01-01 00:00:00"}, {"total_traffic", gb100}},
         usage(0, "0GB", gb100, 0),
         "未购买套餐",
         "100.00GB / 100GB",
         1.0,
         "立即购买",
         false},
        // The service has no usage record (it answers without success): the tier from the user
        // record, nothing known of the traffic, and no plan to connect with.
        {"usage missing",
         {{"class", 4}, {"class_expire", "2027-03-01 00:00:00"}, {"total_traffic", gb100}},
         QJsonValue(),
         "星辰",
         "0GB / 1.0GB",
         0.0,
         "立即续费",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        frame.reset();
        peer->reset();
        AccountState::instance().reset();
        ui->opened.clear();
        signedIn(c.user, c.usage);
        if (c.usage.isNull())
            peer->fault({{"method", "GET"},
                         {"path", "/api/v1/user/usage"},
                         {"status", 200},
                         {"body", R"({"ret":0,"msg":"no usage record"})"}});
        DesktopMainFrame &f = showFrame();
        DesktopPlanCard *card = f.homePage()->planCard();
        // Every user record here has an expiry: the card shows one once the summary is in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card->plan().expireDay.isEmpty(); }, 10000));
        EXPECT_EQ(card->plan().packageName, QString::fromUtf8(c.tier));
        EXPECT_EQ(DesktopPlanCard::trafficText(card->plan().used, card->plan().total),
                  QString::fromUtf8(c.traffic));
        EXPECT_NEAR(card->plan().percent, c.percent, 0.001);
        EXPECT_EQ(card->shopLabel(), QString::fromUtf8(c.shop));

        DesktopConnectButton *button = f.homePage()->connectButton();
        QTest::mouseClick(button, Qt::LeftButton);
        if (c.connects) {
            EXPECT_EQ(button->label(), QStringLiteral("连接中..."));
            EXPECT_TRUE(ui->opened.isEmpty());
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
            QTest::qWait(int(timings().connectDelay.count()) * 4);
            ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
        } else {
            EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
            EXPECT_FALSE(button->started());
            EXPECT_EQ(ui->opened, QStringList({deploymentSettings().websiteUrl()}));
            EXPECT_FALSE(controller->state().startTime().has_value());
        }
    }
}

TEST_F(DesktopScreensTest, APlanThatFailedToLoadIsAskedForAgainByTheNextConnectOrRefresh)
{
    const QJsonObject user{
        {"class", 4}, {"class_expire", "2027-03-01 00:00:00"}, {"total_traffic", 107374182400.0}};
    const QJsonObject usage{{"class", 4},
                            {"class_expire", "2027-03-01 00:00:00"},
                            {"unused_traffic", "37.5GB"},
                            {"total_traffic", 107374182400.0},
                            {"last_used_traffic", "0B"},
                            {"today_used_traffic", "0B"},
                            {"unused_traffic_percent", 37},
                            {"node_speedlimit", 0},
                            {"node_iplimit", 0}};
    for (const bool byConnect : {true, false}) {
        SCOPED_TRACE(byConnect ? "connect" : "refresh");
        frame.reset();
        peer->reset();
        AccountState::instance().reset();
        ui->opened.clear();
        signedIn(user, usage);
        // The first plan load of the home page fails (the answers come after the time-out, also
        // to the client's re-sends); the service answers in time afterwards.
        peer->fault(
            {{"method", "GET"}, {"path", "/api/v1/user/usage"}, {"delay_ms", 1000}, {"times", 3}});
        DesktopMainFrame &f = showFrame();
        DesktopPlanCard *card = f.homePage()->planCard();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return AccountState::instance().planLoadFailed(); }, 10000));
        EXPECT_EQ(card->plan().packageName, QStringLiteral("未购买套餐"));
        const qsizetype asked = peer->journalFor(QStringLiteral("/api/v1/user/usage")).size();

        if (byConnect) {
            DesktopConnectButton *button = f.homePage()->connectButton();
            QTest::mouseClick(button, Qt::LeftButton);
            // The plan comes first, then the press goes on as one with a plan.
            ASSERT_TRUE(
                soon([&] { return button->label() == QStringLiteral("连接中..."); }, 10000));
            EXPECT_TRUE(ui->opened.isEmpty());
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
            QTest::qWait(int(timings().connectDelay.count()) * 4);
            ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
        } else {
            f.selectTab(1);
            auto *page = qobject_cast<DesktopProxyPage *>(f.currentPage());
            ASSERT_TRUE(page);
            auto *refresh = page->findChild<QWidget *>(QStringLiteral("refreshButton"));
            ASSERT_TRUE(refresh);
            ASSERT_TRUE(soon([&] { return !f.sliding(); }, 2000));
            tapMiddleOf(refresh);
            ASSERT_TRUE(soon([&] { return AccountState::instance().planActive(); }, 10000));
            ASSERT_TRUE(soon([&] { return !page->refreshing(); }, 10000));
        }
        EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/user/usage")).size(), asked + 1);
        EXPECT_FALSE(AccountState::instance().planLoadFailed());
        EXPECT_TRUE(AccountState::instance().planActive());
        EXPECT_EQ(card->plan().packageName, QStringLiteral("星辰"));
        EXPECT_EQ(card->shopLabel(), QStringLiteral("立即续费"));
    }
}

TEST_F(DesktopScreensTest, ASecondRefreshTapWhileOneRunsIsIgnored)
{
    // A signed-in user whose plan has loaded, so that a refresh fetches the subscription (a plan
    // that failed to load would be asked for first). The subscription fetched after the plan
    // came is gone; the one refreshed later answers late (and with an error page): the refresh
    // runs for a while, then fails.
    const QJsonObject user{{"class", 4},
                           {"class_expire", "2027-03-01 00:00:00"},
                           {"total_traffic", 107374182400.0},
                           {"sub_link", QString(peer->origin() + QStringLiteral("/sub/gone"))}};
    const QJsonObject usage{{"class", 4},
                            {"class_expire", "2027-03-01 00:00:00"},
                            {"unused_traffic", "37.5GB"},
                            {"total_traffic", 107374182400.0},
                            {"last_used_traffic", "0B"},
                            {"today_used_traffic", "0B"},
                            {"unused_traffic_percent", 37},
                            {"node_speedlimit", 0},
                            {"node_iplimit", 0}};
    signedIn(user, usage);
    ProfileServices services(config, live);
    peer->control(QStringLiteral("subscription"),
                  {{"path", "/sub/slow"}, {"preset", "error_page"}, {"delay_ms", 400}});
    AccountState::instance().setSubscriptionLink(peer->origin() + QStringLiteral("/sub/slow"));
    nodesOf({QStringLiteral("香港 01")});
    DesktopMainFrame &f = showFrame();
    f.selectTab(1);
    auto *page = qobject_cast<DesktopProxyPage *>(f.currentPage());
    ASSERT_TRUE(page);
    auto *button = page->findChild<QWidget *>(QStringLiteral("refreshButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(soon([&] { return !f.sliding(); }, 2000));
    ASSERT_TRUE(soon([] { return AccountState::instance().planActive(); }, 10000));
    ASSERT_FALSE(AccountState::instance().planLoadFailed());
    ASSERT_TRUE(
        soon([&] { return !peer->journalFor(QStringLiteral("/sub/gone")).isEmpty(); }, 10000));
    AccountState::instance().setSubscriptionLink(peer->origin() + QStringLiteral("/sub/slow"));
    const auto tap = [&] { tapMiddleOf(button); };

    tap();
    ASSERT_TRUE(soon([&] { return page->refreshing(); }, 2000));
    QTest::qWait(int(timings().refreshTurn.count()) * 2);
    tap();
    QTest::qWait(int(timings().refreshTurn.count()) * 2);
    page->onRefresh();
    // The toast is read while it shows: it may close again before a busy machine's next look.
    QString shown;
    ASSERT_TRUE(soon(
        [&] {
            if (auto *toast = qobject_cast<DesktopToast *>(
                    layer->dialogContent(QStringLiteral("custom_dialog"))))
                shown = toast->message();
            return !page->refreshing() && !shown.isEmpty();
        },
        10000));
    EXPECT_EQ(peer->journalFor(QStringLiteral("/sub/slow")).size(), 1);
    EXPECT_EQ(shown, QStringLiteral("刷新失败"));

    // Once the result has been shown (the toast holds the window meanwhile), the next tap
    // refreshes again.
    ASSERT_TRUE(soon([&] { return layer->openDialogs() == 0; }, 10000));
    tap();
    ASSERT_TRUE(soon([&] { return page->refreshing(); }, 2000));
    ASSERT_TRUE(soon([&] { return !page->refreshing(); }, 10000));
    EXPECT_EQ(peer->journalFor(QStringLiteral("/sub/slow")).size(), 2);
}

} // namespace
