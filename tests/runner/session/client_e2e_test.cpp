// The client end to end: a script of the client's test driver signs in, imports the service
// profile, connects, disconnects and exits; the test checks what the client did to the system
// proxy, the core and itself.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, SignsInConnectsDisconnectsAndExitsCleanly)
{
    QJsonArray script = signInAndImport();
    for (const QJsonValue step : QJsonArray{
             // A second refresh of the service profile updates the same profile.
             QJsonObject{{"do", "importServiceProfile"}}, QJsonObject{{"do", "startConnection"}},
             QJsonObject{{"wait", "connected"}}, QJsonObject{{"wait", "traffic"}},
             QJsonObject{{"do", "checkpoint"}, {"name", "connected"}},
             QJsonObject{{"do", "disconnect"}}, QJsonObject{{"wait", "stopped"}},
             QJsonObject{{"do", "checkpoint"}, {"name", "stopped"}}, QJsonObject{{"do", "exit"}}})
        script.append(step);
    startClient(script);

    QString proxyWhileConnected;
    QString portWhileConnected;
    QString proxyAfterDisconnect;
    QJsonObject connected;
    runToEnd([&](const QJsonObject &checkpoint) {
        if (checkpoint.value(QStringLiteral("name")).toString() == QLatin1String("connected")) {
            connected = checkpoint;
            proxyWhileConnected = proxyModeWhileConnected();
            portWhileConnected =
                gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
        } else {
            proxyAfterDisconnect = proxyMode();
        }
    });
    expectCleanExit();

    // The geo-data files were copied into the home folder; the profile was downloaded.
    for (const char *name : {"geoip.metadb", "GeoIP.dat", "GeoSite.dat", "ASN.mmdb"})
        EXPECT_TRUE(QFile::exists(clientHome() + QLatin1Char('/') + QLatin1String(name))) << name;
    EXPECT_EQ(QDir(clientHome() + QStringLiteral("/profiles")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(connected.value(QStringLiteral("profiles")).toInt(), 1);
    // Each refresh told the controller's listener (the node catalogue's) once, with 0.
    const QList<QJsonObject> refreshed = events(QStringLiteral("profileRefreshed"));
    ASSERT_EQ(refreshed.size(), 2);
    EXPECT_EQ(refreshed[0].value(QStringLiteral("index")).toInt(-1), 0);

    // Connected: the system proxy pointed at the core's mixed port, the update loop running,
    // traffic in the live state.
    EXPECT_EQ(proxyWhileConnected, QStringLiteral("'manual'")) << qPrintable(log());
    EXPECT_EQ(portWhileConnected, QStringLiteral("7790"));
    EXPECT_TRUE(connected.value(QStringLiteral("running")).toBool());
    EXPECT_TRUE(connected.value(QStringLiteral("updateLoop")).toBool());
    EXPECT_GT(connected.value(QStringLiteral("traffics")).toInt(), 0);
    EXPECT_GT(connected.value(QStringLiteral("groups")).toInt(), 0);
    // Disconnected: the system proxy is off again.
    EXPECT_EQ(proxyAfterDisconnect, QStringLiteral("'none'"));

    // The core is stopped.
    const qint64 corePid = qint64(connected.value(QStringLiteral("corePid")).toDouble());
    ASSERT_GT(corePid, 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(corePid)); }, 5000));

    // The core's requests came in the right order. The imported profile's check may overlap the
    // read-back of the first configuration send, so only its own send and read-back are ordered.
    const QStringList methods = coreMethods(path(QStringLiteral("core.jsonl")));
    const QStringList order{"getIsInit",       "initClash",    "updateConfig",  "validateConfig",
                            "updateConfig",    "getProxies",   "startListener", "getTraffic",
                            "getTotalTraffic", "stopListener", "resetTraffic",  "shutdown"};
    qsizetype at = 0;
    for (const QString &method : order) {
        const qsizetype found = methods.indexOf(method, at);
        EXPECT_GE(found, 0) << "no " << qPrintable(method) << " after request " << at << " in "
                            << qPrintable(methods.join(QLatin1Char(' ')));
        if (found < 0)
            break;
        at = found + 1;
    }
    EXPECT_EQ(methods.last(), QStringLiteral("shutdown"));
}

TEST_F(ClientEndToEndTest, AStartThatFailsGoesBackToWaitingWithTheSystemProxyOff)
{
    // The core dies when it is asked to start listening.
    QJsonArray script = signInAndImport();
    script.append(QJsonObject{{"do", "startConnection"}, {"expect", "wait"}});
    script.append(QJsonObject{{"do", "checkpoint"}, {"name", "failed"}});
    script.append(QJsonObject{{"do", "exit"}});
    startClient(script,
                {{"methods", QJsonObject{{"startListener", QJsonObject{{"crash", true}}}}}});
    QString proxyAfterFailure;
    QJsonObject failed;
    runToEnd([&](const QJsonObject &checkpoint) {
        failed = checkpoint;
        proxyAfterFailure = proxyMode();
    });
    expectCleanExit();
    EXPECT_EQ(proxyAfterFailure, QStringLiteral("'none'"));
    EXPECT_FALSE(failed.value(QStringLiteral("running")).toBool());
    EXPECT_FALSE(failed.value(QStringLiteral("updateLoop")).toBool());
}

TEST_F(ClientEndToEndTest, ExitEndsWithZeroAndTheProxyOffWhenTheCoreIsGone)
{
    // Connected, then the core dies (at its first total-traffic request); the exit still ends
    // with code 0 and the system proxy off.
    QJsonArray script = signInAndImport();
    script.append(QJsonObject{{"do", "startConnection"}});
    script.append(QJsonObject{{"do", "checkpoint"}, {"name", "connected"}});
    script.append(QJsonObject{{"do", "exit"}});
    startClient(script,
                {{"methods", QJsonObject{{"getTotalTraffic", QJsonObject{{"crash", true}}}}}});
    runToEnd();
    expectCleanExit();
}

TEST_F(ClientEndToEndTest, AClientKilledWhileConnectedHasTheSystemProxyPutBackAtItsNextStart)
{
    QJsonArray script = signInAndImport();
    script.append(QJsonObject{{"do", "startConnection"}});
    script.append(QJsonObject{{"wait", "connected"}});
    script.append(QJsonObject{{"do", "checkpoint"}, {"name", "connected"}});
    startClient(script);
    QElapsedTimer elapsed;
    elapsed.start();
    while (events(QStringLiteral("checkpoint")).isEmpty() && elapsed.elapsed() < 60000)
        client.waitForFinished(50);
    ASSERT_FALSE(events(QStringLiteral("checkpoint")).isEmpty()) << qPrintable(log());
    ASSERT_EQ(proxyModeWhileConnected(), QStringLiteral("'manual'"));
    client.kill();
    client.waitForFinished(10000);
    EXPECT_EQ(proxyMode(), QStringLiteral("'manual'")); // nobody switched it off

    startClient(QJsonArray{QJsonObject{{"wait", "firstFrame"}},
                           QJsonObject{{"do", "checkpoint"}, {"name", "started"}},
                           QJsonObject{{"do", "exit"}}});
    // The put-back runs alongside start-up; the client waits at the checkpoint meanwhile.
    bool putBack = false;
    runToEnd([&](const QJsonObject &) {
        putBack = QTest::qWaitFor([] { return proxyMode() == QLatin1String("'none'"); }, 10000);
    });
    EXPECT_TRUE(putBack);
    expectCleanExit();
}

TEST_F(ClientEndToEndTest, TheDemoServiceOfTheRunScriptSignsInImportsAndConnects)
{
    // The peer as scripts/run.sh starts it when the real service can't be reached.
    ServicePeer demo({QStringLiteral("--demo")});
    ASSERT_TRUE(demo.isRunning());
    ASSERT_FALSE(demo.demoEmail().isEmpty());
    ASSERT_GE(demo.demoPassword().size(), 12);

    // Any local program can reach its port: it neither takes control calls nor starts programs.
    EXPECT_FALSE(demo.control(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    const QJsonObject started =
        demo.request("POST", QStringLiteral("/start"),
                     QJsonDocument(QJsonObject{{"path", "/usr/bin/true"}, {"arg", "x"}}).toJson());
    EXPECT_EQ(started.value(QStringLiteral("msg")).toString(), QStringLiteral("not found"));

    startClient(
        QJsonArray{
            QJsonObject{{"wait", "firstFrame"}},
            QJsonObject{
                {"do", "login"}, {"email", demo.demoEmail()}, {"password", demo.demoPassword()}},
            QJsonObject{{"do", "loadPlan"}}, QJsonObject{{"do", "importServiceProfile"}},
            QJsonObject{{"do", "startConnection"}}, QJsonObject{{"wait", "connected"}},
            QJsonObject{{"do", "checkpoint"}, {"name", "connected"}}, QJsonObject{{"do", "exit"}}},
        {}, &demo);
    QJsonObject connected;
    runToEnd([&](const QJsonObject &checkpoint) { connected = checkpoint; });
    expectCleanExit();
    EXPECT_EQ(connected.value(QStringLiteral("profiles")).toInt(), 1) << qPrintable(log());
    EXPECT_GT(connected.value(QStringLiteral("groups")).toInt(), 0);
    EXPECT_TRUE(connected.value(QStringLiteral("running")).toBool());
}

} // namespace
