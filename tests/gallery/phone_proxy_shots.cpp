// The phone's proxy tab and node search page over the stand-in core: nodes of four regions with
// latencies of every class read from the core's tests (one failed), a selected node, a region
// without nodes, and a search with results and with none.

#include "control/controller_registry.h"
#include "gallery/gallery.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "screens/phone/phone_node_search_page.h"
#include "screens/phone/phone_proxy_tab.h"
#include "screens/phone/support/phone_world.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace talv;
using namespace talv::gallery;
using namespace talv::test;

namespace {

// Made on the first phone shot and kept for the gallery's run.
PhoneWorld &phoneWorld()
{
    static QTemporaryDir *folder = new QTemporaryDir;
    static PhoneWorld *world = [] {
        auto *made = new PhoneWorld;
        const QList<CoreNode> nodes{
            {QStringLiteral("香港 01"), 45},  {QStringLiteral("日本 02"), 180},
            {QStringLiteral("美国 03"), 320}, {QStringLiteral("德国 04"), -1},
            {QStringLiteral("香港 05"), 88},  {QStringLiteral("新加坡 06"), 1250},
            {QStringLiteral("美国 07"), 96},  {QStringLiteral("英国 08"), 240},
            {QStringLiteral("日本 09"), 510}, {QStringLiteral("法国 10"), 130}};
        if (!made->start(folder->path(), nodes))
            std::fprintf(stderr, "phone shots: the stand-in core's nodes did not load\n");
        made->nodes().selectNode(1);
        return made;
    }();
    return *world;
}

PhoneProxyTab *tabOn(int region)
{
    phoneWorld();
    ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(region);
    return new PhoneProxyTab;
}

} // namespace

TALV_GALLERY_SHOTS(phone_proxy)
{
    for (const auto &[stem, region] :
         {std::pair{"all", 0}, std::pair{"east_asia", 1}, std::pair{"other_empty", 4}}) {
        const int shown = region;
        add({.name = QStringLiteral("phone_proxy_") + QString::fromLatin1(stem),
             .form = Form::phone(),
             .wholeWindow = true,
             .make = [shown] { return tabOn(shown); },
             .scales = phoneScales});
    }
    for (const auto &[stem, text] : {std::pair{"results", "美国"}, std::pair{"none", "火星"}}) {
        const QString typed = QString::fromUtf8(text);
        add({.name = QStringLiteral("phone_search_") + QString::fromLatin1(stem),
             .form = Form::phone(),
             .wholeWindow = true,
             .make =
                 [] {
                     phoneWorld();
                     return new PhoneNodeSearchPage([](const QString &) {});
                 },
             .settle =
                 [typed](QWidget *widget, QWidget *) {
                     auto *page = static_cast<PhoneNodeSearchPage *>(widget);
                     page->field()->setText(typed);
                     page->search();
                 },
             .scales = phoneScales});
    }
}
