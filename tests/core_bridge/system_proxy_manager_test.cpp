#include "core_bridge/method_channel.h"
#include "core_bridge/system_proxy_host.h"
#include "core_bridge/system_proxy_manager.h"
#include "core_bridge/system_proxy_plugin.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "records/network_props.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;

namespace {

QStringList &captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured().append(message);
}

// The holders the manager watches, and the calls that reach the channel "proxy", written as
// "StartProxy 7790 [a, b]" and "StopProxy".
struct Holders
{
    LiveState live;
    Config config;
    ClashConfig clash;

    void startCore() { live.setRunTime(1); }
    void stopCore() { live.setRunTime(std::nullopt); }
    void setWish(bool wanted)
    {
        NetworkProps props = config.networkProps();
        props.systemProxy = wanted;
        config.setNetworkProps(props);
    }
    void setBypass(const QList<QString> &list)
    {
        NetworkProps props = config.networkProps();
        props.bypassDomain = list;
        config.setNetworkProps(props);
    }
};

QString startCall(qint64 port, const QList<QString> &bypass)
{
    return QStringLiteral("StartProxy %1 [%2]").arg(port).arg(bypass.join(QStringLiteral(", ")));
}

const QString stopCall = QStringLiteral("StopProxy");

class SystemProxyManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SystemProxyPlugin::setDesktopForm(true);
        MethodChannel::setHandler(
            QLatin1String(SystemProxyHost::channelName),
            [this](const MethodCall &call, const MethodChannel::Reply &reply) {
                const QVariantMap arguments = call.arguments.toMap();
                if (call.method == QLatin1String(SystemProxyHost::startMethod))
                    calls.append(
                        startCall(arguments.value(QStringLiteral("port")).toLongLong(),
                                  arguments.value(QStringLiteral("bypassDomain")).toStringList()));
                else
                    calls.append(call.method);
                reply(QVariant(true));
            });
        captured().clear();
        previousHandler = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        MethodChannel::setHandler(QLatin1String(SystemProxyHost::channelName), {});
        SystemProxyPlugin::setDesktopForm(false);
    }

    // Every answer has been logged: nothing is in flight any more.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return captured().filter(QStringLiteral("windows端")).size() == calls.size(); },
            5000));
    }

    QStringList calls;
    QtMessageHandler previousHandler = nullptr;
};

struct Case
{
    const char *name;
    std::function<void(Holders &)> steps;
    std::function<QStringList()> expected; // after the first build's StopProxy
};

} // namespace

TEST_F(SystemProxyManagerTest, StateChangesSwitchTheProxyExactlyWhenTheStateDiffers)
{
    const QList<QString> defaults = defaultBypassDomain();
    const QList<QString> custom{QStringLiteral("*.corp"), QStringLiteral("10.0.0.0/8")};
    const std::vector<Case> cases{
        {"nothing happens after the first build", [](Holders &) {}, [] { return QStringList(); }},
        {"the core starts with the defaults", [](Holders &h) { h.startCore(); },
         [&] { return QStringList{startCall(7790, defaults)}; }},
        {"the core starts and stops",
         [](Holders &h) {
             h.startCore();
             h.stopCore();
         },
         [&] {
             return QStringList{startCall(7790, defaults), stopCall};
         }},
        {"the core starts without the wish",
         [](Holders &h) {
             h.setWish(false);
             h.startCore();
         },
         [] {
             return QStringList{stopCall, stopCall};
         }},
        {"the wish is toggled while the core runs",
         [](Holders &h) {
             h.startCore();
             h.setWish(false);
             h.setWish(true);
         },
         [&] {
             return QStringList{startCall(7790, defaults), stopCall, startCall(7790, defaults)};
         }},
        {"port and bypass list change while the proxy is on",
         [&](Holders &h) {
             h.startCore();
             h.clash.setMixedPort(7891);
             h.setBypass(custom);
         },
         [&] {
             return QStringList{startCall(7790, defaults), startCall(7891, defaults),
                                startCall(7891, custom)};
         }},
        {"a stored list with the old over-wide private entry reaches the system narrowed",
         [](Holders &h) {
             h.setBypass({QStringLiteral("localhost"), QStringLiteral("172.2*")});
             h.startCore();
             SystemProxyManager::beforeStart(h.clash, h.config);
         },
         [] {
             QList<QString> sent{QStringLiteral("localhost")};
             for (int second = 20; second <= 29; ++second)
                 sent.append(QStringLiteral("172.%1.*").arg(second));
             return QStringList{stopCall, startCall(7790, sent), startCall(7790, sent)};
         }},
        {"an empty bypass list is sent empty",
         [](Holders &h) {
             h.setBypass({});
             h.startCore();
         },
         [] {
             return QStringList{stopCall, startCall(7790, {})};
         }},
        {"changes that leave the state equal send nothing",
         [&](Holders &h) {
             h.startCore();
             h.live.setRunTime(2);                     // still running
             h.setBypass(QList<QString>(defaults));    // same entries, another list
             h.config.setNetworkProps(NetworkProps{}); // equal value
             h.clash.setMode(Mode::global);            // not part of the state
             h.clash.setMixedPort(7790);
             h.live.addTraffic(Traffic::create());
         },
         [&] { return QStringList{startCall(7790, defaults)}; }},
        {"the desktop connect: before-start step and run at the port the core listens on",
         [&](Holders &h) {
             h.clash.setMixedPort(7891);
             h.setBypass(custom);
             SystemProxyManager::beforeStart(h.clash, h.config);
             h.startCore();
         },
         [&] {
             // The two settings changes while stopped each switch off; then the step and the
             // run both point at the mixed port, never at a fixed one.
             return QStringList{stopCall, stopCall, startCall(7891, custom),
                                startCall(7891, custom)};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        captured().clear();
        Holders holders;
        SystemProxyManager manager(holders.live, holders.config, holders.clash);
        c.steps(holders);
        settle();
        EXPECT_EQ(calls, QStringList{stopCall} + c.expected());
    }
}

TEST_F(SystemProxyManagerTest, LogsTheStateAndThePluginsAnswer)
{
    Holders holders;
    SystemProxyManager manager(holders.live, holders.config, holders.clash);
    holders.startCore();
    settle();
    EXPECT_EQ(captured(),
              (QStringList{QStringLiteral("更新代理-----isStart：false-------systemProxy:true"),
                           QStringLiteral("更新代理-----isStart：true-------systemProxy:true"),
                           QStringLiteral("windows端关闭代理：true"),
                           QStringLiteral("windows端开启代理：true")}));
    EXPECT_EQ(manager.state(), (ProxyState{true, true, defaultBypassDomain(), 7790}));
}

TEST_F(SystemProxyManagerTest, OutsideTheDesktopFormNothingIsSent)
{
    SystemProxyPlugin::setDesktopForm(false);
    Holders holders;
    SystemProxyManager manager(holders.live, holders.config, holders.clash);
    holders.startCore();
    SystemProxyManager::beforeStart(holders.clash, holders.config);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(captured().contains(QStringLiteral("windows端关闭代理：null")));
    EXPECT_EQ(captured().count(QStringLiteral("windows端开启代理：null")), 2);
}
