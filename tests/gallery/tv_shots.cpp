// The television form: the page frame, and the main page with each of its tabs over the service
// peer and the stand-in core (the page fetches the plan, the user and the subscription itself),
// each with the focus on another control: the home tab waiting, connecting and connected, the
// proxy tab with a node picked, a latency test with time-outs and an empty region, the settings
// tab with its rows and the logout dialog, and a document page opened from its row; the two
// document pages on their own.

#include "gallery/gallery.h"
#include "gallery/tv_world.h"

#include "screens/tv/tv_document_page.h"
#include "screens/tv/tv_home_tab.h"
#include "screens/tv/tv_main_page.h"
#include "screens/tv/tv_page_background.h"
#include "screens/tv/tv_proxy_tab.h"
#include "screens/tv/tv_settings_tab.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/speed_test_button.h"

#include <QTest>

using namespace talv;
using namespace talv::gallery;

namespace {

// The remote's key to whatever has the focus.
void press(int key)
{
    if (QWidget *focused = QApplication::focusWidget())
        QTest::keyClick(focused, Qt::Key(key));
}

template <typename Tab> Tab *tabOf(QWidget *page)
{
    return qobject_cast<Tab *>(static_cast<TvMainPage *>(page)->currentTab());
}

// A shot of the main page on tab `tab` (region `region` chosen), the world fetched; `then` drives
// it into its state.
void mainShot(const char *name, int tab, int region,
              std::function<void(TvMainPage *, QWidget *)> then)
{
    add({.name = QString::fromLatin1(name),
         .form = Form::tv(),
         .wholeWindow = true,
         .make =
             [tab, region] {
                 TvWorld::instance().enter(region);
                 auto *page = new TvMainPage;
                 page->showTab(tab);
                 return page;
             },
         .settle =
             [then](QWidget *widget, QWidget *window) {
                 TvWorld::layerIn(window);
                 TvWorld::instance().settle();
                 // The home icon takes the focus by itself a second after the page was made:
                 // the shot drives the page after that.
                 wait(1100);
                 // A tab change slides; the shot shows the tab at rest.
                 wait(400);
                 then(static_cast<TvMainPage *>(widget), window);
                 wait(100);
             }});
}

} // namespace

TALV_GALLERY_SHOTS(tv)
{
    add({.name = QStringLiteral("tv_page_background"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = [] { return new TvPageBackground(new QWidget); }});

    // Home: the home icon takes the focus by itself a second after the page is shown.
    mainShot("tv_main_home", 0, 0, [](TvMainPage *, QWidget *window) { window->activateWindow(); });
    mainShot("tv_main_home_connecting", 0, 0, [](TvMainPage *page, QWidget *window) {
        auto *home = tabOf<TvHomeTab>(page);
        focus(home->connectCard(), window);
        press(FocusButton::selectKey);
        wait(180); // the yellow ring, a little turned
    });
    mainShot("tv_main_home_connected", 0, 0, [](TvMainPage *page, QWidget *window) {
        auto *home = tabOf<TvHomeTab>(page);
        focus(home->connectCard(), window);
        press(FocusButton::selectKey);
        TvWorld::waitUntilConnected();
        // Right: the nearest option level with the card's middle, 全局模式.
        press(Qt::Key_Right);
    });
    mainShot("tv_main_home_switch_node", 0, 0, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvHomeTab>(page)->switchNodeButton(), window);
    });

    // Proxy: down from 全部 into the grid, to the fifth card, select picks its node.
    mainShot("tv_main_proxy", 1, 0, [](TvMainPage *page, QWidget *window) {
        auto *proxy = tabOf<TvProxyTab>(page);
        focus(proxy->chip(0), window);
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        press(Qt::Key_Down);
        press(FocusButton::selectKey);
    });
    // 东亚 after a latency test in which two nodes timed out.
    mainShot("tv_main_proxy_latency_test", 1, 1, [](TvMainPage *page, QWidget *window) {
        auto *proxy = tabOf<TvProxyTab>(page);
        focus(proxy->speedTestButton()->focusButton(), window);
        press(FocusButton::selectKey);
        TvWorld::instance().settle();
        wait(600);
    });
    // 其他 holds none of the subscription's nodes.
    mainShot("tv_main_proxy_empty", 1, 4, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvProxyTab>(page)->chip(4), window);
    });

    // Settings: signed in (the plan's load read the user), 退出登录 and the rows.
    mainShot("tv_main_settings", 2, 0, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvSettingsTab>(page)->logoutButton(), window);
    });
    mainShot("tv_main_settings_rows", 2, 0, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvSettingsTab>(page)->row(2), window);
    });
    // The dialog's 确认退出 takes the focus by itself a second after it opens.
    mainShot("tv_main_settings_logout_dialog", 2, 0, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvSettingsTab>(page)->logoutButton(), window);
        press(FocusButton::selectKey);
        wait(1300);
    });
    // 服务条款 opened with the select key, scrolled two steps.
    mainShot("tv_main_settings_terms_open", 2, 0, [](TvMainPage *page, QWidget *window) {
        focus(tabOf<TvSettingsTab>(page)->row(0), window);
        press(FocusButton::selectKey);
        wait(600);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        wait(400);
    });

    // The two document pages, their text read.
    for (const auto document :
         {TvDocumentPage::Document::terms, TvDocumentPage::Document::privacy}) {
        add({.name = document == TvDocumentPage::Document::terms
                         ? QStringLiteral("tv_document_terms")
                         : QStringLiteral("tv_document_privacy"),
             .form = Form::tv(),
             .wholeWindow = true,
             .make = [document] { return new TvDocumentPage(document); },
             .settle = [](QWidget *, QWidget *) { wait(200); }});
    }
}
