// The phone's proxy tab and node search page on the real controllers, with the stand-in core
// behind the application controller: what the rows show, and what a tap changes in the core.

#include "control/controller_registry.h"
#include "control/profile_services.h"
#include "nodes/latency_tests.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/clash_config.h"
#include "screens/phone/phone_node_list.h"
#include "screens/phone/phone_node_search_page.h"
#include "screens/phone/phone_proxy_tab.h"
#include "screens/phone/support/phone_world.h"
#include "service_api/account_state.h"
#include "service_api/overlay_requests.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/app_scroll_behavior.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/node_grid_model.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/speed_test_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

// Clicks through the proxy tab and the search page in one window and compares what the rows then
// hold with what the core was told. A test starts the world first, then shows the tab, and opens
// the search page from the tab's own icon, since each step uses what the one before set up.
// Results are read from the row model, from painted pixels and from the world's record of proxy
// changes and latency tests. Choices in the screen are checked directly after a tap, while the
// core's side is polled because it answers later. The fixture stands in for the navigation by
// listening to the page signals.
const QColor selectedFill(0xFE, 0xF9, 0x70);

// A tap where `local` lies in `widget`, given to whatever the window shows there.
void tapAt(QWidget *widget, QPoint local)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, local);
    // childAt gives the deepest visible child, so a page lying over `widget` takes the click, as
    // it would on a phone.
    QWidget *under = window->childAt(at);
    ASSERT_TRUE(under);
    // The click position counts in the coordinates of the widget that receives it, so the window
    // point is mapped back into `under`.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
}

void tap(QWidget *widget)
{
    tapAt(widget, widget->rect().center());
}

// Reads the model in row order, so rows scrolled out of sight are listed too.
QStringList shownNames(const PhoneNodeList &list)
{
    QStringList names;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        names << list.model()->entryAt(row)->proxy.name;
    return names;
}

// The colour of a row's card as the screen shows it, just inside its left edge.
QColor cardColour(PhoneNodeList &list, int row)
{
    const QRect card = list.rowRect(row);
    // A row without a rectangle gives an invalid colour, which equals neither the yellow nor the
    // white the tests compare with.
    if (card.isEmpty())
        return {};
    // grab() paints the list by itself, so whatever lies over it in the window does not change the
    // colour read.
    return list.grab().toImage().pixelColor(card.left() + 8, card.center().y());
}

// Holds the core's world, the window, the tab and the page opened last for one test. Process-wide
// state such as the timings is changed in SetUp and put back in TearDown.
class PhoneProxyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        saved = timings();
        timings() = Timings::scaled(0.05);
        // Must follow the scaling, which replaces the whole struct and would overwrite this longer
        // limit.
        timings().coreRequestTimeout = std::chrono::milliseconds(5000);
        services = std::make_unique<FreshServices>(home.filePath(QStringLiteral("home")));
        DesignScale::setDesignSize(QSizeF(750, 1082));
        // As the application does: lists scroll by dragging.
        AppScrollBehavior::installOnApplication();
        // The signals come from process-wide objects. With `receiver` as context the connections
        // end when the fixture goes, so a later test's signals do not reach these members.
        QObject::connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested, &receiver,
                         [this](const QString &text) { toasts.append(text); });
        // The navigation around the screens: a page opened goes over the window, a page closed
        // goes away.
        QObject::connect(&ScreenEvents::instance(), &ScreenEvents::pageWanted, &receiver,
                         [this](QWidget *page) {
                             page->setParent(&window);
                             page->setGeometry(window.rect());
                             // setParent() hides a widget, so it has to be shown again; raise()
                             // then puts it above the tab, where taps find it.
                             page->show();
                             page->raise();
                             opened = page;
                         });
        QObject::connect(&ScreenEvents::instance(), &ScreenEvents::closeWanted, &receiver,
                         [this](QWidget *page) {
                             // Deletion waits for the event loop, so a page that asks to be closed
                             // from its own click handler can finish that handler. Tests therefore
                             // poll until `opened` is null.
                             if (page == opened)
                                 page->deleteLater();
                         });
    }

    void TearDown() override
    {
        // A page still open is a child of `window`, which outlives TearDown, so it is deleted here
        // while the controllers still run. With no page open this deletes null, which does
        // nothing.
        delete opened.data();
        tab.reset();
        // Stopped after the widgets that use its controllers and before the services are released.
        world.stop();
        services.reset();
        timings() = saved;
    }

    void startWorld(const QList<CoreNode> &nodes) { ASSERT_TRUE(world.start(home.path(), nodes)); }

    // Needs a started world. The window has the design's own size, and the tab takes 922 of its
    // 1082 height, leaving the lowest 160 empty; an opened page covers all of it. Waiting for
    // exposure makes sure that taps and visibility checks meet a window really on screen.
    PhoneProxyTab &showTab()
    {
        window.resize(750, 1082);
        tab = std::make_unique<PhoneProxyTab>(&window);
        tab->setGeometry(0, 0, 750, 1082 - 160);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *tab;
    }

    // Needs showTab() first. The page signal arrives during the click, so `opened` is already set
    // when the tap returns; the result is null if no page came or it is of another type.
    PhoneNodeSearchPage *openSearch()
    {
        tap(tab->searchIcon());
        return qobject_cast<PhoneNodeSearchPage *>(opened.data());
    }

    // Goes through the row's rectangle in the list, so the row must be laid out; an empty
    // rectangle fails the test with the row's number.
    void tapRow(PhoneNodeList &list, int row)
    {
        const QRect card = list.rowRect(row);
        ASSERT_FALSE(card.isEmpty()) << row;
        tapAt(&list, card.center());
    }

    // Declared first and so destroyed last: the directory outlasts the services and the world that
    // were given paths in it.
    QTemporaryDir home;
    Timings saved;
    std::unique_ptr<FreshServices> services;
    PhoneWorld world;
    QObject receiver;
    QStringList toasts;
    QWidget window;
    std::unique_ptr<PhoneProxyTab> tab;
    // Turns null by itself when the page is deleted, which is how tests see that a page has
    // closed.
    QPointer<QWidget> opened;
};

// Node names with their latencies in milliseconds, -1 being a failed test. The figures reach all
// four signal icons: 45 the first, 201 the second, 650 and 1500 the third, -1 the fourth. Region
// chip 4 matches none of the nodes.
const QList<CoreNode> fourRegions{{QStringLiteral("香港 01"), 45},
                                  {QStringLiteral("日本 02"), 201},
                                  {QStringLiteral("美国 03"), 650},
                                  {QStringLiteral("德国 04"), -1},
                                  {QStringLiteral("英国 05"), 1500}};

} // namespace

TEST_F(PhoneProxyTest, RegionChipsFilterTheRowsAndARegionWithoutNodesShowsNoResult)
{
    startWorld(fourRegions);
    PhoneProxyTab &t = showTab();
    EXPECT_EQ(shownNames(*t.nodeList()).size(), 5);
    EXPECT_TRUE(t.regionChip(0)->selected());

    // Chip 0 stands for all nodes. It comes last, right after the empty region, to show that the
    // rows return once the no-result state has been shown.
    const struct
    {
        int region;
        QStringList names;
    } regions[] = {{1, {"香港 01", "日本 02"}},
                   {2, {"美国 03"}},
                   {3, {"德国 04", "英国 05"}},
                   {4, {}},
                   {0, {"香港 01", "日本 02", "美国 03", "德国 04", "英国 05"}}};
    for (const auto &r : regions) {
        SCOPED_TRACE(r.region);
        tap(t.regionChip(r.region));
        EXPECT_EQ(ControllerRegistry::instance().find<RegionTabController>()->selectedIndex(),
                  r.region);
        // Exactly one chip may be marked, so the four others are checked as well.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(t.regionChip(i)->selected(), i == r.region) << i;
        EXPECT_EQ(shownNames(*t.nodeList()), r.names);
        EXPECT_EQ(t.nodeList()->showsNoResult(), r.names.isEmpty());
        EXPECT_EQ(t.nodeList()->view()->isVisible(), !r.names.isEmpty());
    }
}

TEST_F(PhoneProxyTest, TheLatencyTestShowsEveryFigureAsMeasuredAndAFailedTestAsATimeOut)
{
    startWorld(fourRegions);
    PhoneProxyTab &t = showTab();
    // Starting the world has its own first round of tests, so only the growth from here counts.
    const qsizetype before = world.latencyTests();

    // A second tap while the icon pulses is ignored: one run of five tests.
    tap(t.speedTestButton());
    // Without a pulse at this moment the second tap would not be the case meant here.
    ASSERT_TRUE(t.speedTestButton()->pulsing());
    tap(t.speedTestButton());
    ASSERT_TRUE(soon([&] { return toasts.contains(QStringLiteral("延迟测试完成")); }, 10000));
    // One run tests each of the five nodes once; a second run would have made it ten.
    EXPECT_EQ(world.latencyTests(), before + 5);
    EXPECT_EQ(toasts.count(QStringLiteral("延迟测试完成")), 1);

    // Rows keep milliseconds above a second: 1500 reads 1500ms here, not 1.5s. 45 and 201 share
    // the green and differ only in the icon, while 1500 looks like 650 apart from its text.
    const struct
    {
        const char *text;
        QColor colour;
        const char *signal;
    } rows[] = {{"45ms", QColor(0x02, 0xCE, 0x8D), "images/proxy/signal1.png"},
                {"201ms", QColor(0x02, 0xCE, 0x8D), "images/proxy/signal2.png"},
                {"650ms", QColor(0xFF, 0x66, 0x00), "images/proxy/signal3.png"},
                {"Timeout", QColor(0xFF, 0x1F, 0x1F), "images/proxy/signal4.png"},
                {"1500ms", QColor(0xFF, 0x66, 0x00), "images/proxy/signal3.png"}};
    const NodeGridModel &model = *t.nodeList()->model();
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const LatencyLook look = model.latencyAt(row);
        EXPECT_EQ(look.text(), QString::fromUtf8(rows[row].text));
        EXPECT_EQ(look.color, rows[row].colour);
        EXPECT_EQ(look.icon, QString::fromUtf8(rows[row].signal));
        EXPECT_EQ(model.index(row).data(Qt::AccessibleDescriptionRole).toString(), look.text());
    }
}

TEST_F(PhoneProxyTest, ALatencyTestThatFailsEndsWithoutItsToastOrARedraw)
{
    // The core's answers after the first round are no latency at all.
    ASSERT_TRUE(
        world.start(home.path(), {{QStringLiteral("香港 01"), 45}}, {{"data", "not a latency"}}));
    PhoneProxyTab &t = showTab();
    // Created after the tab is shown, so that changes told while starting up are not counted.
    QSignalSpy told(&world.nodes(), &NodeController::changed);
    const qsizetype before = world.latencyTests();

    tap(t.speedTestButton());
    // Makes sure the run really reached the core; otherwise the checks for silence below would
    // pass without any test.
    ASSERT_TRUE(soon([&] { return world.latencyTests() == before + 1; }, 10000));
    // Time for the failed run to end: no toast, no redraw.
    QTest::qWait(int(timings().speedTestPulse.count()) * 4);
    EXPECT_FALSE(toasts.contains(QStringLiteral("延迟测试完成")));
    EXPECT_EQ(told.size(), 0);
}

TEST_F(PhoneProxyTest, ATapOnARowSelectsTheNodeAtThatPlaceOfTheRegionInTheCore)
{
    startWorld(fourRegions);
    PhoneProxyTab &t = showTab();
    tap(t.regionChip(3));
    PhoneNodeList &list = *t.nodeList();
    ASSERT_EQ(shownNames(list), (QStringList{"德国 04", "英国 05"}));

    // Row 1 of this region is the fifth node of the whole list. Were the row taken as a place
    // among all nodes, 日本 02 would be selected instead.
    tapRow(list, 1);
    NodeController &nodes = world.nodes();
    EXPECT_EQ(nodes.selectedName(), QStringLiteral("英国 05"));
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到英国 05节点")));
    // The controller's selection changes at once, but the core hears of it later. The record names
    // the group before the node.
    ASSERT_TRUE(soon(
        [&] { return world.proxyChanges().endsWith(QStringLiteral("节点选择/英国 05")); }, 5000));
    // The region stays; the selected row is pale yellow, the other white.
    EXPECT_TRUE(t.regionChip(3)->selected());
    EXPECT_EQ(cardColour(list, 1), selectedFill);
    EXPECT_EQ(cardColour(list, 0), QColor(Qt::white));
}

TEST_F(PhoneProxyTest, TheSearchListsMatchingNodesOfAllRegionsAndAPickSelectsInTheModesGroup)
{
    startWorld({{QStringLiteral("HK 01"), 201},
                {QStringLiteral("hk 02"), 45},
                {QStringLiteral("美国 03"), -1},
                {QStringLiteral("德国 04")}});
    PhoneProxyTab &t = showTab();
    // This region lists only 美国 03, so the longer results below show that the search ignores the
    // chosen region.
    tap(t.regionChip(2));
    NodeController &nodes = world.nodes();
    const QString before = nodes.selectedName();
    ASSERT_FALSE(before.isEmpty());

    PhoneNodeSearchPage *page = openSearch();
    ASSERT_TRUE(page);
    PhoneNodeList &list = *page->nodeList();
    EXPECT_TRUE(list.showsNoResult());

    // Setting the text alone searches nothing; the Return key and the button are the two ways to
    // start it.
    const auto searchFor = [&](const QString &text, bool byKey) {
        page->field()->setText(text);
        if (byKey)
            QTest::keyClick(page->field(), Qt::Key_Return);
        else
            tap(page->searchButton());
    };
    // Matching is by substring and by case: "HK" finds HK 01 but not hk 02, and "0" matches inside
    // every name. An empty text lists all nodes. The last search leaves the four rows that the
    // checks below use.
    const struct
    {
        const char *text;
        bool byKey;
        QStringList names;
    } searches[] = {{"HK", false, {"HK 01"}},
                    {"", true, {"HK 01", "hk 02", "美国 03", "德国 04"}},
                    {"火星", false, {}},
                    {"0", true, {"HK 01", "hk 02", "美国 03", "德国 04"}}};
    for (const auto &s : searches) {
        SCOPED_TRACE(s.text);
        searchFor(QString::fromUtf8(s.text), s.byKey);
        EXPECT_EQ(shownNames(list), s.names);
        EXPECT_EQ(list.showsNoResult(), s.names.isEmpty());
    }

    // Latencies as measured, a failed test a time-out; no row is marked, the selected node's
    // neither.
    const QStringList latencies{"201ms", "45ms", "Timeout", "42ms"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list.model()->latencyAt(row).text(), latencies.at(row)) << row;
        EXPECT_EQ(cardColour(list, row), QColor(Qt::white)) << row;
    }

    // The clear icon empties the field and leaves the results.
    tap(page->clearIcon());
    EXPECT_TRUE(page->field()->text().isEmpty());
    EXPECT_EQ(shownNames(list).size(), 4);
    EXPECT_EQ(nodes.selectedName(), before);

    // In the global mode a pick of a node the region 北美 does not list: the page closes, the
    // core's global group takes the node, and the tab shows it selected among all nodes.
    world.clash.setMode(Mode::global);
    // Row 3 is still 德国 04, because clearing the field kept the results.
    tapRow(list, 3);
    ASSERT_TRUE(soon([&] { return opened.isNull(); }, 2000));
    EXPECT_EQ(nodes.selectedName(), QStringLiteral("德国 04"));
    ASSERT_TRUE(soon(
        [&] { return world.proxyChanges().endsWith(QStringLiteral("GLOBAL/德国 04")); }, 5000));
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到德国 04节点")));
    // The tab was on chip 2, which would hide the picked node, so it has moved to the chip for all
    // nodes.
    EXPECT_TRUE(t.regionChip(0)->selected());
    EXPECT_EQ(cardColour(*t.nodeList(), 3), selectedFill);

    // The back icon closes a page without a change; a new page starts empty.
    page = openSearch();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->nodeList()->showsNoResult());
    const qsizetype changes = world.proxyChanges().size();
    tap(page->backIcon());
    ASSERT_TRUE(soon([&] { return opened.isNull(); }, 2000));
    EXPECT_EQ(world.proxyChanges().size(), changes);
}

TEST_F(PhoneProxyTest, AnOpenSearchShowsNewLatenciesOfItsResultsWithoutSearchingAgain)
{
    // Every test after the first round measures 300 ms.
    ASSERT_TRUE(world.start(home.path(),
                            {{QStringLiteral("香港 01"), 45}, {QStringLiteral("美国 02"), 90}},
                            {{"delay_value", 300}}));
    showTab();
    PhoneNodeSearchPage *page = openSearch();
    ASSERT_TRUE(page);
    page->field()->setText(QStringLiteral("香港"));
    tap(page->searchButton());
    PhoneNodeList &list = *page->nodeList();
    ASSERT_EQ(shownNames(list), QStringList{"香港 01"});
    EXPECT_EQ(list.model()->latencyAt(0).text(), QStringLiteral("45ms"));

    // A test run ends while the page is open; the text typed since is not searched.
    page->field()->setText(QStringLiteral("美国"));
    // Started directly, since the open page covers the tab's own test button.
    testMainGroupLatencyAndTell(*world.controller, &world.nodes());
    ASSERT_TRUE(soon([&] { return toasts.contains(QStringLiteral("延迟测试完成")); }, 10000));
    // A new search for 美国 would have replaced this row; only its figure moves, from 45ms to 300ms.
    EXPECT_EQ(shownNames(list), QStringList{"香港 01"});
    EXPECT_EQ(list.model()->latencyAt(0).text(), QStringLiteral("300ms"));
}

TEST_F(PhoneProxyTest, TwoQuickRefreshTapsTurnOnceAndRefreshOnceAndALaterTapRefreshesAgain)
{
    ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    startWorld(fourRegions);
    // Built on the running world's parts, and as a local it is gone before TearDown stops that
    // world.
    ProfileServices profiles(world.config, world.live);
    peer.control(QStringLiteral("subscription"), {{"path", "/sub/phone"}, {"preset", "good"}});
    AccountState::instance().setSubscriptionLink(peer.origin() + QStringLiteral("/sub/phone"));
    PhoneProxyTab &t = showTab();
    const auto downloads = [&] { return peer.journalFor(QStringLiteral("/sub/phone")).size(); };

    // The subscription is downloaded once the icon has turned, once for both taps.
    tap(t.refreshButton());
    ASSERT_TRUE(t.refreshButton()->busy());
    tap(t.refreshButton());
    EXPECT_EQ(downloads(), 0);
    // Waits for the turn to end as well, because a tap on a busy icon would be ignored below.
    ASSERT_TRUE(soon([&] { return !t.refreshButton()->busy() && downloads() == 1; }, 10000));

    tap(t.refreshButton());
    ASSERT_TRUE(soon([&] { return downloads() == 2; }, 10000));
    EXPECT_FALSE(t.refreshButton()->busy());
}

TEST_F(PhoneProxyTest, AFingerDraggedOverTheRowsScrollsThemAndPicksNothing)
{
    // Twelve rows, 香港 01 to 香港 12 with 41 to 52 ms, are more than the view can show, so there is
    // something to scroll.
    QList<CoreNode> many;
    for (int i = 1; i <= 12; ++i)
        many.append({QStringLiteral("香港 %1").arg(i, 2, 10, QLatin1Char('0')), 40 + i});
    startWorld(many);
    PhoneProxyTab &t = showTab();
    QWidget *rows = t.nodeList()->view()->viewport();
    QScrollBar *bar = t.nodeList()->view()->verticalScrollBar();
    const QString selected = world.nodes().selectedName();
    const qsizetype changes = world.proxyChanges().size();

    const QPoint from = rows->rect().center();
    QTest::mousePress(rows, Qt::LeftButton, {}, from);
    QTest::mouseMove(rows, from - QPoint(0, 100));
    QTest::mouseMove(rows, from - QPoint(0, 300));
    QTest::mouseRelease(rows, Qt::LeftButton, {}, from - QPoint(0, 300));
    // Less than the full 300 of the drag is accepted, but clearly more than the first move of 100.
    EXPECT_GT(bar->value(), 200);
    EXPECT_EQ(world.nodes().selectedName(), selected);
    EXPECT_EQ(world.proxyChanges().size(), changes);

    // A tap after the drag picks the row under it.
    const int row = t.nodeList()->view()->indexAt(from).row();
    // indexAt() gives -1 where no row lies, and a small row would mean that the list had not
    // moved.
    ASSERT_GT(row, 1);
    tapRow(*t.nodeList(), row);
    EXPECT_EQ(world.nodes().selectedName(), many.at(row).name);
}
