// The television main page and its tabs on the real controllers, with the stand-in core behind
// the application controller and the service peer behind the process's API client, worked as a
// remote does: keys to the focused control.

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "platform/memory_secret_store.h"
#include "records/app_state.h"
#include "screens/tv/tv_connect_ring.h"
#include "screens/tv/tv_document_page.h"
#include "screens/tv/tv_home_tab.h"
#include "screens/tv/tv_logout_dialog.h"
#include "screens/tv/tv_main_page.h"
#include "screens/tv/tv_node_grid.h"
#include "screens/tv/tv_proxy_tab.h"
#include "screens/tv/tv_settings_tab.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "service_api/overlay_requests.h"
#include "service_api/user_controller.h"
#include "support/controller_stack.h"
#include "support/screen_helpers.h"
#include "support/screen_test_stack.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/node_grid_model.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/screen_events.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

// The remote's keys go to whatever has the focus.
void press(int key)
{
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, Qt::Key(key));
}

class TvMainPageTest : public testing::Test, protected ScreenTestStack
{
protected:
    static void SetUpTestSuite() { startPeer(); }
    static void TearDownTestSuite() { stopPeer(); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setUpScreens(QSizeF(1280, 720))); }

    void TearDown() override
    {
        page.reset();
        delete layer;
        tearDownScreens();
    }

    // The controller over the stand-in core; its requests journaled when `journal` is given.
    void startCore(const QString &journal = {})
    {
        if (!journal.isEmpty())
            qputenv("TALV_CORE_JOURNAL", journal.toLocal8Bit());
        ScreenTestStack::startCore();
        qunsetenv("TALV_CORE_JOURNAL");
    }

    TvMainPage &showPage()
    {
        window.resize(1280, 720);
        layer = new OverlayLayer(&window);
        page = std::make_unique<TvMainPage>(&window);
        page->setGeometry(0, 0, 1280, 720);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The home icon takes the focus by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->tabIcon(0)->hasFocus(); }, 5000));
        return *page;
    }

    QWidget window;
    OverlayLayer *layer = nullptr;
    std::unique_ptr<TvMainPage> page;
};

TEST_F(TvMainPageTest, ArrowsReachEveryTabAndSwitchNodeLeavesTheFocusOnTheProxyIcon)
{
    startCore();
    nodesOf({QStringLiteral("香港 01")});
    TvMainPage &p = showPage();
    EXPECT_EQ(p.title(), QStringLiteral("首页"));

    // Right along the icons; select shows the tab and its title; the tab left is gone.
    const struct
    {
        int icon;
        const char *title;
        const char *tab;
    } tabs[] = {{1, "代理", "TvProxyTab"}, {2, "工具", "TvSettingsTab"}};
    for (const auto &t : tabs) {
        press(Qt::Key_Right);
        EXPECT_TRUE(p.tabIcon(t.icon)->hasFocus()) << t.icon;
        QPointer<QWidget> before = p.currentTab();
        press(FocusButton::selectKey);
        EXPECT_EQ(p.title(), QString::fromUtf8(t.title));
        EXPECT_EQ(p.currentTab()->objectName(), QLatin1String(t.tab));
        ASSERT_TRUE(soon([&] { return !before; }, 5000));
    }

    // Back home, down into the tab: the connect card is the nearest control below the icons.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(FocusButton::selectKey);
    auto *homeTab = qobject_cast<TvHomeTab *>(p.currentTab());
    ASSERT_TRUE(homeTab);
    press(Qt::Key_Down);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(homeTab->isAncestorOf(focused));

    // 切换节点 shows the proxy tab with the focus on its icon in the top bar.
    homeTab->switchNodeButton()->setFocus();
    press(FocusButton::selectKey);
    EXPECT_EQ(p.currentIndex(), 1);
    EXPECT_TRUE(p.tabIcon(1)->hasFocus());
}

TEST_F(TvMainPageTest, ATabChangeSlidesAndKeysWorkWhileItRuns)
{
    startCore();
    TvMainPage &p = showPage();
    // A slide long enough that every step below happens while one runs.
    timings().pageAnimation = std::chrono::milliseconds(3000);
    QPointer<QWidget> home = p.currentTab();
    press(Qt::Key_Right);
    press(FocusButton::selectKey);
    QPointer<QWidget> proxy = p.currentTab();
    ASSERT_NE(proxy, home);
    EXPECT_EQ(p.title(), QStringLiteral("代理"));
    // The new tab comes in from the right while the old one leaves, taking no focus meanwhile.
    ASSERT_TRUE(soon([&] { return home && proxy->x() > 0 && home->x() < 0; }, 2000));
    EXPECT_FALSE(home->isEnabled());
    // A key mid-slide ends the slide first, so that it acts on the tab at rest: the arrow moves
    // the focus, and another icon's select starts the next change, whose target wins.
    press(Qt::Key_Right);
    EXPECT_EQ(proxy->x(), 0);
    EXPECT_TRUE(p.tabIcon(2)->hasFocus());
    press(FocusButton::selectKey);
    EXPECT_EQ(p.title(), QStringLiteral("工具"));
    EXPECT_EQ(p.currentTab()->objectName(), QStringLiteral("TvSettingsTab"));
    ASSERT_TRUE(soon([&] { return !home && !proxy && p.currentTab()->x() == 0; }, 10000));
    EXPECT_EQ(p.currentTab()->geometry(), p.currentTab()->parentWidget()->rect());
}

TEST_F(TvMainPageTest, TheConnectCardShowsTheRunStateNeverThePressesCounted)
{
    startCore();
    nodesOf({QStringLiteral("香港 01")});
    planOfClass(2);
    TvMainPage &p = showPage();
    auto *homeTab = qobject_cast<TvHomeTab *>(p.currentTab());
    ASSERT_TRUE(homeTab);
    homeTab->connectCard()->setFocus();
    press(FocusButton::selectKey);
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("连接中..."));
    // The ring turns while the connect is under way and stops once the core runs.
    EXPECT_TRUE(homeTab->connectRing()->rotating());
    ASSERT_TRUE(soon([&] { return homeTab->connectLabel() == QStringLiteral("断开连接"); }, 10000));
    EXPECT_TRUE(controller->state().startTime().has_value());
    EXPECT_EQ(homeTab->connectRing()->status(), SDConnectStatus::connected);
    EXPECT_FALSE(homeTab->connectRing()->rotating());

    // Another tab and back: the new home tab shows the running connection, and the next press
    // stops it.
    p.showTab(2);
    p.showTab(0);
    homeTab = qobject_cast<TvHomeTab *>(p.currentTab());
    ASSERT_TRUE(homeTab);
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("断开连接"));
    homeTab->connectCard()->setFocus();
    press(FocusButton::selectKey);
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("一键加速"));
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));

    // A second press before the start comes due: the card never says connected while the core
    // does not run.
    press(FocusButton::selectKey);
    press(FocusButton::selectKey);
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("一键加速"));
    EXPECT_FALSE(homeTab->connectRing()->rotating());
    QTest::qWait(int(timings().connectDelay.count()) * 4);
    ASSERT_TRUE(soon([&] { return !controller->state().startTime().has_value(); }, 5000));
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("一键加速"));

    // Without a plan the press opens the website and the card stays waiting. The page's own plan
    // load found nobody signed in, so the press asks for the plan again first: the website opens
    // once the service answers that this account has none.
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
    AccountStore::setLoginAction(true);
    planOfClass(0);
    ASSERT_TRUE(ui->opened.isEmpty());
    press(FocusButton::selectKey);
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("一键加速"));
    ASSERT_TRUE(soon([&] { return !ui->opened.isEmpty(); }, 5000));
    EXPECT_FALSE(AccountState::instance().planActive());
    EXPECT_EQ(homeTab->connectLabel(), QStringLiteral("一键加速"));
    EXPECT_FALSE(controller->state().startTime().has_value());
}

TEST_F(TvMainPageTest, RegionsFilterAndTheSelectKeyPicksTheGlowingCardInTheCore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString journal = dir.filePath(QStringLiteral("journal.jsonl"));
    startCore(journal);
    NodeController &nodes = nodesOf({QStringLiteral("香港 01"), QStringLiteral("日本 02"),
                                     QStringLiteral("美国 03"), QStringLiteral("德国 04")});
    ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(0);
    TvMainPage &p = showPage();
    p.showTab(1);
    auto *tab = qobject_cast<TvProxyTab *>(p.currentTab());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->shownCount(), 4);

    const struct
    {
        int region;
        int shown;
    } regions[] = {{1, 2}, {2, 1}, {3, 1}, {4, 0}, {0, 4}};
    for (const auto &r : regions) {
        tab->chip(r.region)->setFocus();
        press(FocusButton::selectKey);
        EXPECT_EQ(tab->shownCount(), r.shown) << r.region;
        EXPECT_TRUE(tab->regionChip(r.region)->selected()) << r.region;
        // The focus shows on a card: an empty grid is no stop for Down.
        press(Qt::Key_Down);
        EXPECT_EQ(tab->grid()->hasFocus(), r.shown > 0) << r.region;
    }

    // Down from 全部 into the grid, right once, select: the second card's node.
    tab->chip(0)->setFocus();
    press(Qt::Key_Down);
    ASSERT_TRUE(tab->grid()->hasFocus());
    // The grid lights its current card, with no ring of its own around the whole grid: its edge
    // looks the same focused as not.
    ASSERT_TRUE(tab->grid()->glowing());
    const auto edge = [&] {
        const QImage look = tab->grid()->grab().toImage();
        return look.pixelColor(1, look.height() / 2);
    };
    const QColor focusedEdge = edge();
    press(Qt::Key_Right);
    EXPECT_EQ(tab->grid()->currentRow(), 1);
    const QString name = tab->grid()->model()->entryAt(1)->proxy.name;
    press(FocusButton::selectKey);
    EXPECT_EQ(nodes.selectedName(), name);
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到") + name + QStringLiteral("节点")));
    // The core moved the main group of the smart mode to that node.
    const auto changes = [&journal] { return coreProxyChanges(journal); };
    ASSERT_TRUE(
        soon([&] { return !changes().isEmpty() && changes().last().endsWith(u'/' + name); }, 5000));

    // Down from the end of a full line reaches the card of the shorter last line, the nearest
    // one down there; Up goes back to the first line.
    press(Qt::Key_Right);
    EXPECT_EQ(tab->grid()->currentRow(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(tab->grid()->currentRow(), 3);
    press(Qt::Key_Up);
    EXPECT_EQ(tab->grid()->currentRow(), 0);

    // At the grid's top edge Up leaves it for the chips.
    press(Qt::Key_Up);
    EXPECT_FALSE(tab->grid()->hasFocus());
    EXPECT_EQ(edge(), focusedEdge) << qPrintable(focusedEdge.name(QColor::HexArgb));

    // The mode option on home: 全局模式 switches the core and the shown option.
    p.showTab(0);
    auto *homeTab = qobject_cast<TvHomeTab *>(p.currentTab());
    ASSERT_TRUE(homeTab);
    EXPECT_EQ(homeTab->nodeText(), name);
    homeTab->modeOption(1)->setFocus();
    press(FocusButton::selectKey);
    ASSERT_TRUE(soon([&] { return nodes.modeIndex() == 1; }, 5000));
    EXPECT_EQ(homeTab->shownMode(), 1);
    EXPECT_TRUE(toasts.contains(QStringLiteral("已切换到全局模式")));
    ASSERT_TRUE(soon(
        [&] { return changes().last() == NodeController::globalGroupName() + u'/' + name; }, 5000));
}

TEST_F(TvMainPageTest, LogoutDialogBackKeyKeepsAllAndConfirmEndsTheSession)
{
    startCore();
    NodeController &nodes = nodesOf({QStringLiteral("香港 01"), QStringLiteral("日本 02")});
    const QString email = QStringLiteral("tv@talvero.test");
    peer->account({{"email", email}});
    peer->token(QStringLiteral("tv-token"), email);
    ApiClient::instance().setToken(QStringLiteral("tv-token"));
    AccountStore::setLoginAction(true);
    ControllerRegistry::instance().put<LoginController>(
        [] { return std::make_unique<LoginController>(ApiClient::instance()); });
    TvMainPage &p = showPage();
    UserController *user = ControllerRegistry::instance().find<UserController>();
    ASSERT_TRUE(user);
    user->setLoggedIn(true);
    p.showTab(2);
    auto *tab = qobject_cast<TvSettingsTab *>(p.currentTab());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->logoutButton()->isVisible());

    // Back closes the dialog and changes nothing.
    tab->logoutButton()->setFocus();
    press(FocusButton::selectKey);
    ASSERT_TRUE(soon(
        [&] {
            return OverlayLayer::current()->dialogContent(
                       QString::fromLatin1(TvLogoutDialog::tag)) != nullptr;
        },
        2000));
    auto *dialog = qobject_cast<TvLogoutDialog *>(
        OverlayLayer::current()->dialogContent(QString::fromLatin1(TvLogoutDialog::tag)));
    ASSERT_TRUE(dialog);
    // 确认退出 takes the focus by itself.
    ASSERT_TRUE(soon([&] { return dialog->confirmButton()->hasFocus(); }, 5000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(soon(
        [&] {
            return OverlayLayer::current()->dialogContent(
                       QString::fromLatin1(TvLogoutDialog::tag)) == nullptr;
        },
        2000));
    EXPECT_EQ(AccountStore::loginAction(), QStringLiteral("1"));
    EXPECT_EQ(nodes.nodesOfTab(0)->size(), 2);

    // Confirmed by the select key: the login screen first, then the session ends for real.
    QSignalSpy loginWanted(&ScreenEvents::instance(), &ScreenEvents::loginWanted);
    tab->logoutButton()->setFocus();
    press(FocusButton::selectKey);
    ASSERT_TRUE(soon(
        [&] {
            return OverlayLayer::current()->dialogContent(
                       QString::fromLatin1(TvLogoutDialog::tag)) != nullptr;
        },
        2000));
    dialog = qobject_cast<TvLogoutDialog *>(
        OverlayLayer::current()->dialogContent(QString::fromLatin1(TvLogoutDialog::tag)));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(soon([&] { return dialog->confirmButton()->hasFocus(); }, 5000));
    press(FocusButton::selectKey);
    ASSERT_TRUE(soon([&] { return loginWanted.count() == 1; }, 5000));
    ASSERT_TRUE(soon(
        [&] { return AccountStore::loginAction() == std::optional(QStringLiteral("0")); }, 5000));
    ASSERT_TRUE(soon([&] { return nodes.nodesOfTab(0)->isEmpty(); }, 5000));
    EXPECT_TRUE(ControllerRegistry::instance().contains<NodeController>());
    ASSERT_TRUE(soon([&] { return !user->loggedIn(); }, 5000));
    LoginController *login = ControllerRegistry::instance().find<LoginController>();
    ASSERT_TRUE(login);
    ASSERT_TRUE(soon([&] { return login->isQrPolling(); }, 5000));
    EXPECT_FALSE(OverlayLayer::current()->dialogContent(QString::fromLatin1(TvLogoutDialog::tag)));
}

TEST_F(TvMainPageTest, SettingsRowsOpenTheirDocumentAndBackReturnsToTheRow)
{
    startCore();
    TvMainPage &p = showPage();
    // To 工具 with the remote, then down into the rows (nobody is signed in: no 退出登录).
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(FocusButton::selectKey);
    auto *tab = qobject_cast<TvSettingsTab *>(p.currentTab());
    ASSERT_TRUE(tab);
    press(Qt::Key_Down);
    ASSERT_TRUE(tab->row(0)->hasFocus() || tab->row(1)->hasFocus());
    if (!tab->row(0)->hasFocus())
        press(Qt::Key_Left);
    ASSERT_TRUE(tab->row(0)->hasFocus());

    const struct
    {
        int row;
        int move; // the arrow from the previous row, 0 for none
        int back;
        const char *page;
    } rows[] = {{0, 0, Qt::Key_Escape, "TvTermsPage"},
                {1, Qt::Key_Right, Qt::Key_Backspace, "TvPrivacyPage"}};
    for (const auto &r : rows) {
        if (r.move)
            press(r.move);
        ASSERT_TRUE(tab->row(r.row)->hasFocus()) << r.row;
        press(FocusButton::selectKey);
        QPointer<TvDocumentPage> document = p.documentPage();
        ASSERT_TRUE(document) << r.row;
        EXPECT_EQ(document->objectName(), QLatin1String(r.page));
        EXPECT_TRUE(document->isVisible());
        ASSERT_TRUE(soon([&] { return document->hasFocus(); }, 2000));
        // The page covers the tab; the arrows Left and Right move nothing beneath it.
        EXPECT_EQ(document->geometry(), p.rect());
        press(Qt::Key_Left);
        EXPECT_TRUE(document->hasFocus());
        // Back: the page goes and the row that opened it has the focus again, on the same tab.
        press(r.back);
        ASSERT_TRUE(soon([&] { return !document; }, 2000)) << r.row;
        EXPECT_TRUE(tab->row(r.row)->hasFocus()) << r.row;
        EXPECT_EQ(p.currentTab(), tab);
    }

    // A click on a row opens its page as the select key does.
    QTest::mouseClick(tab->row(1)->child(), Qt::LeftButton);
    ASSERT_TRUE(p.documentPage());
    EXPECT_EQ(p.documentPage()->objectName(), QStringLiteral("TvPrivacyPage"));
}

} // namespace
