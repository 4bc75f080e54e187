#include "gallery/tv_world.h"

#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/profile_manager.h"
#include "control/profile_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_services.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "service_api/api_client.h"
#include "support/test_support.h"
#include "ui_kit/overlay_layer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace talv::gallery {

namespace {

constexpr const char *subscriptionPath = "/sub/tv";

// The nodes and the latency the core measures for each (-1: the test failed).
const std::pair<const char *, int> tvNodes[] = {
    {"香港 01", 45},    {"香港 02", 88},  {"日本 01", 132}, {"日本 02", -1},
    {"新加坡 01", 260}, {"韩国 01", 410}, {"美国 01", 180}, {"美国 02", 620},
    {"加拿大 01", -1},  {"英国 01", 350}, {"德国 01", 95},  {"法国 01", 1250},
};

// getProxies of a profile whose main group holds the nodes above.
QJsonObject tvGroups()
{
    QJsonArray names;
    QJsonObject proxies;
    for (const auto &[name, latency] : tvNodes) {
        names.append(QString::fromUtf8(name));
        proxies.insert(QString::fromUtf8(name),
                       QJsonObject{{"name", QString::fromUtf8(name)}, {"type", "Shadowsocks"}});
    }
    const QString main = NodeController::mainGroupName();
    proxies.insert(QStringLiteral("GLOBAL"), QJsonObject{{"name", "GLOBAL"},
                                                         {"type", "Selector"},
                                                         {"now", main},
                                                         {"all", QJsonArray{main, "DIRECT"}}});
    proxies.insert(
        main,
        QJsonObject{{"name", main}, {"type", "Selector"}, {"now", names.first()}, {"all", names}});
    proxies.insert(QStringLiteral("DIRECT"), QJsonObject{{"name", "DIRECT"}, {"type", "Direct"}});
    return proxies;
}

QJsonObject tvCoreScript()
{
    QJsonObject byProxy;
    for (const auto &[name, latency] : tvNodes)
        byProxy.insert(QString::fromUtf8(name), QJsonObject{{"delay_value", latency}});
    return QJsonObject{
        {"methods",
         QJsonObject{
             {"getProxies",
              QJsonObject{{"data", QString::fromUtf8(
                                       QJsonDocument(tvGroups()).toJson(QJsonDocument::Compact))}}},
             {"asyncTestDelay", QJsonObject{{"by_proxy", byProxy}}}}}};
}

bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

} // namespace

test::ServicePeer &tvServicePeer()
{
    static test::ServicePeer *peer = [] {
        auto *started = new test::ServicePeer;
        qAddPostRoutine([] { delete peer; });
        bool configured = false;
        ApiClient::instance().configure(started->apiBaseUrl(), [&] { configured = true; });
        (void)waitFor([&] { return configured; }, 10000);
        return started;
    }();
    return *peer;
}

// The program's own parts: the process's core (the stand-in beside the gallery, answering the
// script below), the run state over it and the application controller over the four holders.
struct TvWorld::Parts
{
    QTemporaryDir dir;
    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    std::unique_ptr<GlobalState> state;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ProfileServices> profiles;
    qsizetype downloads = 0; // of the subscription, when the world was last entered
};

TvWorld::TvWorld() : m_parts(new Parts)
{
    test::ServicePeer &peer = tvServicePeer();
    const QString email = QStringLiteral("living-room@talvero.test");
    const QString path = QString::fromLatin1(subscriptionPath);
    // A plan of class 2 to the end of June 2027, 36.2 GB of 100 GB used.
    const QJsonObject usage{{"class", 2},
                            {"class_expire", "2027-06-30 00:00:00"},
                            {"unused_traffic", "63.8GB"},
                            {"total_traffic", 107374182400.0},
                            {"last_used_traffic", "1.2GB"},
                            {"today_used_traffic", "0.4GB"},
                            {"unused_traffic_percent", 64},
                            {"node_speedlimit", 0},
                            {"node_iplimit", 0}};
    peer.account({{"email", email},
                  {"username", "客厅电视"},
                  {"class", 2},
                  {"class_expire", "2027-06-30 00:00:00"},
                  {"unused_traffic", "63.8GB"},
                  {"usage", usage},
                  {"sub_link", QString(peer.origin() + path)}});
    peer.control(
        QStringLiteral("subscription"),
        {{"path", path},
         {"preset", "good"},
         {"headers", QJsonArray{QJsonArray{"subscription-userinfo",
                                           "upload=0; download=38868070400; total=107374182400; "
                                           "expire=1814313600"}}}});
    peer.token(QStringLiteral("gallery-tv-token"), email);
    ApiClient::instance().setToken(QStringLiteral("gallery-tv-token"));

    // The process's core starts at its first use, with the script.
    const QString script = m_parts->dir.filePath(QStringLiteral("core.json"));
    (void)test::writeFile(script, QJsonDocument(tvCoreScript()).toJson());
    qputenv("TALV_CORE_SCRIPT", script.toLocal8Bit());
    CoreInterface &core = CoreInterface::instance();
    m_parts->state = std::make_unique<GlobalState>(core, CoreServices::current().system());
    m_parts->controller = std::make_unique<AppController>(
        AppHolders{&m_parts->clash, &m_parts->config, &m_parts->appState, &m_parts->live},
        *m_parts->state);
    // The profile machinery wired as start-up wires it: the configuration send's profile steps,
    // a refreshed profile applied by the controller in use, which then tells the node catalogue.
    m_parts->profiles = std::make_unique<ProfileServices>(m_parts->config, m_parts->live);
    m_parts->state->setProfileSteps(m_parts->profiles.get());
    ProfileManager &manager = m_parts->profiles->manager();
    manager.setApplyProfile([](const Done<> &done) {
        if (AppController *controller = GlobalState::instance().appController())
            controller->applyProfile(done);
        else
            done(failed(QStringLiteral("no application controller")));
    });
    QObject::connect(&manager, &ProfileManager::profileRefreshed, &manager, [](int index) {
        if (AppController *controller = GlobalState::instance().appController())
            controller->tellProfileRefreshed(index);
    });
    // The core set up as start-up does after the first frame (geo-data files, initClash).
    bool initialised = false;
    m_parts->state->initCore(m_parts->appState, m_parts->clash, m_parts->config,
                             m_parts->controller.get(), [&](const Result<> &status) {
                                 if (!status.ok())
                                     std::fprintf(stderr, "tv world: the core: %s\n",
                                                  qPrintable(status.error().message));
                                 initialised = true;
                             });
    (void)waitFor([&] { return initialised; });
    qunsetenv("TALV_CORE_SCRIPT");
}

TvWorld &TvWorld::instance()
{
    static TvWorld *world = new TvWorld; // lives for the gallery's run
    return *world;
}

QStringList TvWorld::nodeNames()
{
    QStringList names;
    for (const auto &[name, latency] : tvNodes)
        names << QString::fromUtf8(name);
    return names;
}

void TvWorld::enter(int region)
{
    GlobalState::instance().setAppController(m_parts->controller.get());
    if (ConnectionSession *session = ConnectionSession::inUse()) {
        if (session->status() != SDConnectStatus::wait) {
            bool stopped = false;
            session->stop([&](const Result<> &) { stopped = true; });
            (void)waitFor([&] { return stopped; });
        }
    }
    // Fresh screen controllers, as after a start of the program.
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.clearForTesting();
    registry.put<RegionTabController>().setSelectedIndex(region);
    m_parts->downloads = tvServicePeer().journalFor(QString::fromLatin1(subscriptionPath)).size();
}

OverlayLayer *TvWorld::layerIn(QWidget *window)
{
    return new OverlayLayer(window);
}

void TvWorld::settle()
{
    const QString path = QString::fromLatin1(subscriptionPath);
    (void)waitFor([&] { return tvServicePeer().journalFor(path).size() > m_parts->downloads; });
    const QStringList names = nodeNames();
    (void)waitFor([&] {
        auto *nodes = ControllerRegistry::instance().find<NodeController>();
        if (!nodes || nodes->nodesOfTab(0)->size() != names.size())
            return false;
        AppController *app = m_parts->controller.get();
        for (const QString &name : names)
            if (!app->latencyFor(name, app->effectiveTestUrl(QString())))
                return false;
        OverlayLayer *layer = OverlayLayer::current();
        return !layer || !layer->loadingText();
    });
}

void TvWorld::waitUntilConnected()
{
    (void)waitFor([] {
        ConnectionSession *session = ConnectionSession::inUse();
        return session && session->status() == SDConnectStatus::connected;
    });
}

} // namespace talv::gallery
