// The client end to end: the real program TALVERO with its application library, the stand-in
// core beside it and the service peer on loopback, in a fresh home folder, inside a private
// session bus (secret store and desktop proxy settings). A script of the client's test driver
// signs in, imports the service profile, connects, disconnects and exits; the test checks what
// the client did to the system proxy, the core and itself.

#include "support/service_peer.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv::test;

namespace {

QString gsettings(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QList<QJsonObject> jsonLines(const QString &file)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : readLines(file))
        out.append(QJsonDocument::fromJson(line).object());
    return out;
}

// The methods of the requests the core received, in order.
QStringList coreMethods(const QString &journal)
{
    QStringList methods;
    for (const QJsonObject &request : coreRequests(journal))
        methods << request.value(QStringLiteral("method")).toString();
    return methods;
}

class ClientEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TALV_KEYRING") != QLatin1String("session"))
            GTEST_SKIP() << "needs a private session bus (run through run_with_keyring.sh)";
        ASSERT_TRUE(peer.isRunning());
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/gsettings")));
        peer.account({{"email", email},
                      {"passwd", "pass-e2e"},
                      {"sub_link", QString(peer.origin() + QStringLiteral("/sub/e2e"))}});
        peer.control(
            QStringLiteral("subscription"),
            {{"path", "/sub/e2e"},
             {"preset", "good"},
             {"headers", QJsonArray{QJsonArray{"subscription-userinfo",
                                               "upload=1; download=2; total=30; expire=40"}}}});
        ASSERT_EQ(proxyMode(), QStringLiteral("'none'"));
        QDir().mkpath(path(QStringLiteral("home")));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TALV_E2E_KEEP"));
    }

    void TearDown() override
    {
        // Whatever a test did, the next one starts with the system proxy off.
        QProcess::execute(QStringLiteral("/usr/bin/gsettings"),
                          {QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"),
                           QStringLiteral("mode"), QStringLiteral("none")});
    }

    static QString proxyMode()
    {
        return gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"));
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString report() const { return path(QStringLiteral("report.jsonl")); }
    QString clientHome() const { return path(QStringLiteral("home/.local/share/TALVERO")); }

    // Events of the driver's report with this name.
    QList<QJsonObject> events(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &event : jsonLines(report())) {
            if (event.value(QStringLiteral("event")).toString() == name)
                out.append(event);
        }
        return out;
    }

    // The driver's steps up to an imported service profile.
    static QJsonArray signInAndImport()
    {
        return QJsonArray{
            QJsonObject{{"wait", "firstFrame"}},
            QJsonObject{{"do", "login"}, {"email", email}, {"password", "pass-e2e"}},
            QJsonObject{{"do", "loadPlan"}},
            QJsonObject{{"do", "importServiceProfile"}},
        };
    }

    // Starts the client with the driver's `script` (and the stand-in core's `coreScript`),
    // pointed at `service` (the fixture's peer when null).
    void startClient(const QJsonArray &script, const QJsonObject &coreScript = {},
                     const ServicePeer *service = nullptr)
    {
        const QString origin = (service ? *service : peer).origin();
        QFile::remove(report());
        ASSERT_TRUE(writeFile(path(QStringLiteral("driver.json")), QJsonDocument(script).toJson()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        // The desktop settings are read from the configuration folder of the session's own home
        // (where the settings service writes), so the client keeps that one.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QDir::homePath() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TALV_API_ORIGIN"), origin);
        environment.insert(QStringLiteral("TALV_SUBSCRIPTION_ORIGIN"), origin);
        environment.insert(QStringLiteral("TALV_GEOIP_ORIGIN"), origin);
        environment.insert(QStringLiteral("TALV_REMOTE_DOCUMENT_URL"),
                           origin + QStringLiteral("/config.json"));
        environment.insert(QStringLiteral("TALV_TEST_DRIVER"), path(QStringLiteral("driver.json")));
        environment.insert(QStringLiteral("TALV_TEST_REPORT"), report());
        environment.insert(QStringLiteral("TALV_CORE_JOURNAL"), path(QStringLiteral("core.jsonl")));
        if (!coreScript.isEmpty()) {
            ASSERT_TRUE(
                writeFile(path(QStringLiteral("core.json")), QJsonDocument(coreScript).toJson()));
            environment.insert(QStringLiteral("TALV_CORE_SCRIPT"),
                               path(QStringLiteral("core.json")));
        }
        client.setProcessEnvironment(environment);
        client.setStandardErrorFile(path(QStringLiteral("client.log")));
        client.setStandardOutputFile(QProcess::nullDevice());
        client.start(QStringLiteral(TALV_PROGRAM), {});
        ASSERT_TRUE(client.waitForStarted(10000));
    }

    // Runs the client to its end; at each checkpoint `look` gets the checkpoint's report, and
    // the client goes on once it returned.
    void runToEnd(const std::function<void(const QJsonObject &)> &look = {})
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (client.state() != QProcess::NotRunning && elapsed.elapsed() < 90000) {
            for (const QJsonObject &checkpoint : events(QStringLiteral("checkpoint"))) {
                const QString name = checkpoint.value(QStringLiteral("name")).toString();
                const QString go = report() + QLatin1Char('.') + name + QStringLiteral(".go");
                if (QFile::exists(go))
                    continue;
                if (look)
                    look(checkpoint);
                writeFile(go, "go");
            }
            client.waitForFinished(50);
        }
        ASSERT_EQ(client.state(), QProcess::NotRunning) << "the client did not end";
    }

    QString log() const
    {
        return QString::fromUtf8(readFile(path(QStringLiteral("client.log")))).right(4000);
    }

    void expectCleanExit()
    {
        EXPECT_TRUE(events(QStringLiteral("failed")).isEmpty())
            << qPrintable(log()) << qPrintable(QString::fromUtf8(readFile(report())));
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.exitCode(), 0) << qPrintable(log());
        EXPECT_EQ(proxyMode(), QStringLiteral("'none'"));
    }

    static inline const QString email = QStringLiteral("e2e@talvero.test");
    ServicePeer peer;
    QTemporaryDir dir;
    QProcess client;
};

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
            proxyWhileConnected = proxyMode();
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
    ASSERT_EQ(proxyMode(), QStringLiteral("'manual'"));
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
