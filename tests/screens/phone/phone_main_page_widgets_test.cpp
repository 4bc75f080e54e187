// The phone main page and its home tab on the real controllers, with the stand-in core behind the
// application controller and the service peer behind the process's API client, worked with the
// mouse as a finger would.

#include "base/timings.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "nodes/node_controller.h"
#include "records/app_state.h"
#include "screens/phone/phone_bottom_bar.h"
#include "screens/phone/phone_connect_button.h"
#include "screens/phone/phone_home_tab.h"
#include "screens/phone/phone_main_page.h"
#include "screens/phone/phone_mode_switch.h"
#include "screens/phone/phone_node_speed_card.h"
#include "screens/phone/phone_plan_card.h"
#include "screens/phone/phone_proxy_tab.h"
#include "screens/phone/phone_yellow_button.h"
#include "screens/phone/qr_scan_page.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"
#include "support/controller_stack.h"
#include "support/screen_helpers.h"
#include "support/screen_test_stack.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/app_scroll_behavior.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/screen_events.h"

#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

// A tap where `at` lies in `widget`, given to whatever the window shows there.
void tap(QWidget *widget, const QPoint &at)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    QWidget *under = window->childAt(inWindow);
    ASSERT_TRUE(under);
    EXPECT_TRUE(under == widget || widget->isAncestorOf(under))
        << "the tap meant for " << qPrintable(widget->objectName()) << " reaches "
        << under->metaObject()->className() << " " << qPrintable(under->objectName()) << " at "
        << inWindow.x() << "," << inWindow.y() << " in a window of " << window->width() << "x"
        << window->height();
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, inWindow));
}

// A finger on the screen from `from` to `to` (points of `view`, which stays put): the widget
// first touched holds the pointer while it moves, as the window system gives it.
void drag(QWidget *view, const QPoint &from, const QPoint &to)
{
    QWidget *held = view->childAt(from);
    ASSERT_TRUE(held);
    const auto at = [&](QPoint inView) { return held->mapFrom(view, inView); };
    QTest::mousePress(held, Qt::LeftButton, {}, at(from));
    QTest::mouseMove(held, at(from + (to - from) / 5));
    QTest::mouseMove(held, at(to));
    QTest::mouseRelease(held, Qt::LeftButton, {}, at(to));
}

void tapFace(PhoneConnectButton *button)
{
    tap(button, button->faceRect().center());
}

class PhoneMainPageTest : public testing::Test, protected ScreenTestStack
{
protected:
    static void SetUpTestSuite() { startPeer(); }
    static void TearDownTestSuite() { stopPeer(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpScreens(QSizeF(750, 1082)));
        // The core's answers come when the machine has time for them, not within 50 ms.
        timings().coreRequestTimeout = std::chrono::milliseconds(5000);
        AppScrollBehavior::installOnApplication();
    }

    void TearDown() override
    {
        pages.clear();
        delete layer;
        tearDownScreens();
    }

    // The controller over the stand-in core, answering as `script` says when one is given.
    void startCore(const QByteArray &script = {})
    {
        QTemporaryDir dir;
        if (!script.isEmpty()) {
            const QString file = dir.filePath(QStringLiteral("script.json"));
            ASSERT_TRUE(writeFile(file, script));
            qputenv("TALV_CORE_SCRIPT", file.toLocal8Bit());
        }
        ScreenTestStack::startCore();
        qunsetenv("TALV_CORE_SCRIPT");
    }

    // A new main page filling the phone's window (375 x 541 logical pixels, scale 0.5).
    PhoneMainPage &showPage()
    {
        if (!layer) {
            window.resize(375, 541);
            layer = new OverlayLayer(&window);
        }
        for (auto &page : pages)
            page->hide();
        pages.push_back(std::make_unique<PhoneMainPage>(&window));
        PhoneMainPage &page = *pages.back();
        page.setGeometry(0, 0, 375, 541);
        page.show();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return page;
    }

    // Taps the bottom bar's item `index`.
    static void tapBar(PhoneMainPage &page, int index)
    {
        tap(page.bottomBar(), page.bottomBar()->itemRect(index).center());
    }

    QWidget window;
    OverlayLayer *layer = nullptr;
    std::vector<std::unique_ptr<PhoneMainPage>> pages;
};

TEST_F(PhoneMainPageTest, TabsKeepTheirStateAndOnlyTheShownOneTakesInput)
{
    startCore();
    NodeController &nodes = nodesOf({QStringLiteral("香港 01"), QStringLiteral("日本 02")});
    nodes.selectNode(1);
    planOfClass(2);
    PhoneMainPage &p = showPage();
    PhoneHomeTab *home = p.homeTab();
    EXPECT_EQ(p.currentIndex(), 0);
    EXPECT_EQ(p.bottomBar()->selected(), 0);
    EXPECT_TRUE(home->isVisible());
    // Nobody is signed in here: the plan card never had a plan, and reads as nothing used.
    PhonePlanCard *plan = home->planCard();
    EXPECT_FALSE(plan->plan().has_value());
    EXPECT_EQ(plan->planName(), QString());
    EXPECT_EQ(plan->shopLabel(), QStringLiteral("立即续费"));
    EXPECT_EQ(plan->trafficText(), QStringLiteral("0.0GB / 0.0GB"));
    EXPECT_DOUBLE_EQ(plan->barShare(), 0.02);

    // The home tab's own state: the global mode and a running connection.
    tap(home->modeSwitch(), home->modeSwitch()->pillRect(1).center());
    ASSERT_TRUE(soon([&] { return nodes.modeIndex() == 1; }, 5000));
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到全局模式")));
    home->scrollArea()->ensureWidgetVisible(home->connectButton());
    tapFace(home->connectButton());
    ASSERT_TRUE(
        soon([&] { return home->connectButton()->label() == QStringLiteral("断开连接"); }, 10000));

    // The tools tab: the only one shown; a tap where the connect button was reaches it, not home.
    const QPoint connectAt =
        home->connectButton()->mapTo(&window, home->connectButton()->rect().center());
    QWidget *proxy = p.tab(1);
    QWidget *tools = p.tab(2);
    tapBar(p, 2);
    EXPECT_EQ(p.currentIndex(), 2);
    EXPECT_EQ(p.bottomBar()->selected(), 2);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_FALSE(proxy->isVisible());
    QWidget *under = window.childAt(connectAt);
    EXPECT_TRUE(under == tools || tools->isAncestorOf(under));
    // Tapping the item shown already changes nothing.
    tapBar(p, 2);
    EXPECT_EQ(p.currentIndex(), 2);
    EXPECT_TRUE(tools->isVisible());

    // Home again: the same tab, as it was left.
    tapBar(p, 0);
    EXPECT_EQ(p.homeTab(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->modeSwitch()->selected(), 1);
    EXPECT_EQ(home->connectButton()->label(), QStringLiteral("断开连接"));
    EXPECT_EQ(home->nodeCard()->nodeText(), QStringLiteral("日本 02"));

    // "切换节点" shows the proxy tab exactly as a tap on "代理" does.
    PhoneNodeSpeedCard *card = home->nodeCard();
    home->scrollArea()->ensureWidgetVisible(card);
    tap(card->switchButton(), card->switchButton()->rect().center());
    EXPECT_EQ(p.currentIndex(), 1);
    EXPECT_EQ(p.bottomBar()->selected(), 1);
    EXPECT_EQ(p.tab(1), proxy);
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_FALSE(home->isVisible());

    // The proxy tab keeps its region through a visit home.
    auto *proxyTab = qobject_cast<PhoneProxyTab *>(proxy);
    ASSERT_TRUE(proxyTab);
    RegionChip *northAmerica = proxyTab->regionChip(2);
    tap(northAmerica, northAmerica->rect().center());
    ASSERT_TRUE(northAmerica->selected());
    tapBar(p, 0);
    tapBar(p, 1);
    EXPECT_TRUE(proxyTab->regionChip(2)->selected());
    EXPECT_FALSE(proxyTab->regionChip(0)->selected());

    // A new main page (as after the next sign-in) starts at home and shows the mode and the
    // connection in use.
    PhoneMainPage &next = showPage();
    EXPECT_EQ(next.currentIndex(), 0);
    EXPECT_EQ(next.homeTab()->modeSwitch()->selected(), 1);
    EXPECT_EQ(next.homeTab()->connectButton()->label(), QStringLiteral("断开连接"));
    EXPECT_TRUE(next.homeTab()->connectButton()->pulsing());
}

TEST_F(PhoneMainPageTest, ANewPageStartsTheAccountWorkAndTheHomePageScrollsByDragging)
{
    startCore();
    // On a plan whose subscription the service cannot give.
    const QString email = QStringLiteral("phone@talvero.test");
    peer->account(
        {{"email", email}, {"sub_link", QString(peer->origin() + QStringLiteral("/sub/none"))}});
    peer->token(QStringLiteral("phone-token"), email);
    ApiClient::instance().setToken(QStringLiteral("phone-token"));
    peer->clearJournal();
    PhoneMainPage &p = showPage();
    // The page's account work and the plan card's own load: the plan reaches the card.
    ASSERT_TRUE(soon([&] { return p.homeTab()->planCard()->plan().has_value(); }, 10000));
    ASSERT_TRUE(
        soon([&] { return peer->journalFor(QStringLiteral("/api/v1/user/profile")).size() >= 2; },
             10000));

    // A drag that starts on the connect button moves the page and presses nothing.
    QScrollBar *bar = p.homeTab()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    PhoneConnectButton *button = p.homeTab()->connectButton();
    QWidget *view = p.homeTab()->scrollArea()->viewport();
    const QPoint from = button->mapTo(view, button->faceRect().center());
    ASSERT_EQ(view->childAt(from), button);
    drag(view, from, from - QPoint(0, 100));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(ui->opened.isEmpty());
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
}

TEST_F(PhoneMainPageTest, ThePlanCardLoadsThePlanAtOnceAndEveryIntervalWhileItLives)
{
    timings().planRefreshInterval = std::chrono::milliseconds(100);
    const QString email = QStringLiteral("plan@talvero.test");
    peer->account({{"email", email}, {"class", 4}, {"class_expire", "2027-03-01 00:00:00"}});
    peer->token(QStringLiteral("plan-token"), email);
    ApiClient::instance().setToken(QStringLiteral("plan-token"));
    peer->clearJournal();
    auto card = std::make_unique<PhonePlanCard>();
    ASSERT_TRUE(soon([&] { return card->plan().has_value(); }, 10000));
    EXPECT_EQ(card->planName(), QStringLiteral("星辰"));
    EXPECT_EQ(card->shopLabel(), QStringLiteral("立即续费"));
    EXPECT_EQ(card->expiryText(), QStringLiteral("2027-03-01"));
    ASSERT_TRUE(
        soon([&] { return peer->journalFor(QStringLiteral("/api/v1/user/profile")).size() >= 3; },
             10000));

    // Gone: no later tick loads the plan (a check that nothing happens).
    card.reset();
    QTest::qWait(50);
    peer->clearJournal();
    QTest::qWait(300);
    EXPECT_TRUE(peer->journalFor(QStringLiteral("/api/v1/user/profile")).isEmpty());
}

TEST_F(PhoneMainPageTest, TheConnectButtonShowsTheRunStateNeverThePressesCounted)
{
    startCore(R"({"methods": {"getTraffic": {"data": "{\"up\":1536,\"down\":3145728}"}}})");
    NodeController &nodes = nodesOf({QStringLiteral("香港 01")});
    // Signed in to an account without a plan.
    const QString email = QStringLiteral("noplan@talvero.test");
    const QJsonObject usage{{"class", 0},
                            {"class_expire", "2030-01-01 00:00:00"},
                            {"unused_traffic", "0B"},
                            {"total_traffic", 0.0},
                            {"last_used_traffic", "0B"},
                            {"today_used_traffic", "0B"},
                            {"unused_traffic_percent", 0},
                            {"node_speedlimit", 0},
                            {"node_iplimit", 0}};
    peer->account({{"email", email}, {"class", 0}, {"usage", usage}});
    peer->token(QStringLiteral("noplan-token"), email);
    ApiClient::instance().setToken(QStringLiteral("noplan-token"));
    QSignalSpy plans(&AccountState::instance(), &AccountState::planLoaded);
    PhoneMainPage &p = showPage();
    PhoneConnectButton *button = p.homeTab()->connectButton();
    PhoneNodeSpeedCard *card = p.homeTab()->nodeCard();
    p.homeTab()->scrollArea()->ensureWidgetVisible(button);
    // The page's and the plan card's loads are in: no plan, and the card offers to buy one.
    ASSERT_TRUE(soon([&] { return plans.size() == 2; }, 10000));
    EXPECT_EQ(p.homeTab()->planCard()->shopLabel(), QStringLiteral("立即购买"));
    EXPECT_FALSE(AccountState::instance().planActive());

    // Without a plan: the website, and the button stays as it was.
    tapFace(button);
    ASSERT_TRUE(soon([&] { return ui->opened.size() == 1; }, 5000));
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    EXPECT_FALSE(button->pulsing());

    // Connecting on the green circle, then connected once the core runs, with the heartbeat.
    // The plan is bought on the service too, so that the page's later loads keep it.
    QJsonObject paid = usage;
    paid[QStringLiteral("class")] = 2;
    peer->account({{"email", email}, {"class", 2}, {"usage", paid}});
    planOfClass(2);
    tapFace(button);
    EXPECT_EQ(button->label(), QStringLiteral("连接中..."));
    EXPECT_TRUE(button->pulsing());
    ASSERT_TRUE(soon([&] { return button->label() == QStringLiteral("断开连接"); }, 10000));
    EXPECT_TRUE(controller->state().startTime().has_value());
    EXPECT_TRUE(nodes.heartbeatRunning());
    // The speeds are the core's traffic: 1536 bytes up, 3 MB down in the last second.
    ASSERT_TRUE(soon([&] { return card->uploadText() == QStringLiteral("1kb/s"); }, 10000));
    EXPECT_EQ(card->downloadText(), QStringLiteral("3mb/s"));

    // A tap while connected: waiting at once, the pulse stopped where it was.
    tapFace(button);
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    EXPECT_FALSE(button->pulsing());
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
    EXPECT_FALSE(nodes.heartbeatRunning());
    ASSERT_TRUE(soon([&] { return card->uploadText() == QStringLiteral("0b/s"); }, 5000));

    // A second tap before the start comes due: never connected while the core does not run.
    tapFace(button);
    tapFace(button);
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    QTest::qWait(int(timings().connectDelay.count()) * 4);
    EXPECT_FALSE(controller->state().startTime().has_value());
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    EXPECT_FALSE(button->pulsing());

    // Started elsewhere (the tray): the button of a new page shows it, and its tap stops it.
    controller->state().session().press();
    ASSERT_TRUE(soon([&] { return controller->state().startTime().has_value(); }, 10000));
    PhoneConnectButton *fresh = showPage().homeTab()->connectButton();
    ASSERT_TRUE(soon([&] { return fresh->label() == QStringLiteral("断开连接"); }, 10000));
    EXPECT_TRUE(fresh->pulsing());
    tapFace(fresh);
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
    EXPECT_EQ(fresh->label(), QStringLiteral("一键加速"));
}

TEST_F(PhoneMainPageTest, AStartThatFailsShowsTheIdleButtonAgain)
{
    startCore(R"({"methods": {"startListener": {"data": false}}})");
    nodesOf({QStringLiteral("香港 01")});
    planOfClass(2);
    PhoneConnectButton *button = showPage().homeTab()->connectButton();
    QList<SDConnectStatus> shown;
    QObject::connect(&controller->state().session(), &ConnectionSession::statusChanged, &receiver,
                     [&] { shown.append(button->status()); });
    tapFace(button);
    ASSERT_TRUE(soon([&] { return shown.size() == 2; }, 10000));
    EXPECT_EQ(shown, QList<SDConnectStatus>({SDConnectStatus::connecting, SDConnectStatus::wait}));
    EXPECT_EQ(button->label(), QStringLiteral("一键加速"));
    EXPECT_FALSE(button->pulsing());
    EXPECT_FALSE(controller->state().startTime().has_value());
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.value(0).startsWith(QStringLiteral("连接失败")));
}

TEST_F(PhoneMainPageTest, TheNodeCardShowsTheLatencyAsMeasured)
{
    startCore();
    NodeController &nodes = nodesOf({QStringLiteral("日本 02")});
    nodes.selectNode(0);
    PhoneNodeSpeedCard *card = showPage().homeTab()->nodeCard();
    EXPECT_EQ(card->nodeText(), QStringLiteral("日本 02"));
    EXPECT_EQ(card->flagCode(), QStringLiteral("JP"));
    const QString url = controller->effectiveTestUrl(QString());
    const struct
    {
        qint64 ms;
        const char *shown;
    } cases[] = {{120, "120ms"},  {999, "999ms"}, {1000, "1.0s"}, {1024, "1.02s"},
                 {1536, "1.54s"}, {3000, "3.0s"}, {-1, "Timeout"}};
    for (const auto &c : cases) {
        appState.setDelay(Delay{.name = QStringLiteral("日本 02"), .url = url, .value = c.ms});
        ASSERT_TRUE(soon([&] { return card->latencyText() == QString::fromUtf8(c.shown); }, 5000))
            << c.ms << " shows " << card->latencyText().toStdString();
    }
}

TEST_F(PhoneMainPageTest, TheScanIconOpensTheScanPage)
{
    startCore();
    PhoneMainPage &p = showPage();
    QSignalSpy wanted(&ScreenEvents::instance(), &ScreenEvents::pageWanted);
    ImageView *scan = p.homeTab()->scanButton();
    tap(scan, scan->rect().center());
    ASSERT_EQ(wanted.count(), 1);
    EXPECT_TRUE(qobject_cast<QrScanPage *>(wanted.first().first().value<QWidget *>()));
}

} // namespace
