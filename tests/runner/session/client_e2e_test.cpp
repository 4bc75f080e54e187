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
    for (const QJsonObject &entry : jsonLines(journal)) {
        const QString line = entry.value(QStringLiteral("line")).toString();
        if (line.isEmpty())
            continue;
        methods << QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("method")).toString();
    }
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
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Events of the driver's report with this name.
    QList<QJsonObject> events(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &event : jsonLines(path(QStringLiteral("report.jsonl")))) {
            if (event.value(QStringLiteral("event")).toString() == name)
                out.append(event);
        }
        return out;
    }

    ServicePeer peer;
    QTemporaryDir dir;
};

TEST_F(ClientEndToEndTest, DISABLED_SignsInConnectsDisconnectsAndExitsCleanly)
{
    const QString email = QStringLiteral("e2e@talvero.test");
    peer.account({{"email", email},
                  {"passwd", "pass-e2e"},
                  {"sub_link", QString(peer.origin() + QStringLiteral("/sub/e2e"))}});
    peer.control(QStringLiteral("subscription"), {{"path", "/sub/e2e"},
                                                   {"preset", "good"},
                                                   {"headers", QJsonArray{QJsonArray{
                                                        "subscription-userinfo",
                                                        "upload=1; download=2; total=30; expire=40"}}}});
    ASSERT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")),
              QStringLiteral("'none'"));

    const QString report = path(QStringLiteral("report.jsonl"));
    const QJsonArray script{
        QJsonObject{{"wait", "firstFrame"}},
        QJsonObject{{"do", "login"}, {"email", email}, {"password", "pass-e2e"}},
        QJsonObject{{"do", "loadPlan"}},
        QJsonObject{{"do", "importServiceProfile"}},
        QJsonObject{{"do", "startConnection"}},
        QJsonObject{{"wait", "connected"}},
        QJsonObject{{"wait", "traffic"}},
        QJsonObject{{"do", "checkpoint"}, {"name", "connected"}},
        QJsonObject{{"do", "disconnect"}},
        QJsonObject{{"wait", "stopped"}},
        QJsonObject{{"do", "checkpoint"}, {"name", "stopped"}},
        QJsonObject{{"do", "exit"}},
    };
    ASSERT_TRUE(writeFile(path(QStringLiteral("driver.json")), QJsonDocument(script).toJson()));

    QDir().mkpath(path(QStringLiteral("home")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TALV_API_ORIGIN"), peer.origin());
    environment.insert(QStringLiteral("TALV_SUBSCRIPTION_ORIGIN"), peer.origin());
    environment.insert(QStringLiteral("TALV_GEOIP_ORIGIN"), peer.origin());
    environment.insert(QStringLiteral("TALV_REMOTE_DOCUMENT_URL"), peer.origin() + QStringLiteral("/config.json"));
    environment.insert(QStringLiteral("TALV_TEST_DRIVER"), path(QStringLiteral("driver.json")));
    environment.insert(QStringLiteral("TALV_TEST_REPORT"), report);
    environment.insert(QStringLiteral("TALV_CORE_JOURNAL"), path(QStringLiteral("core.jsonl")));

    QProcess client;
    client.setProcessEnvironment(environment);
    client.setStandardErrorFile(path(QStringLiteral("client.log")));
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QStringLiteral(TALV_PROGRAM), {});
    ASSERT_TRUE(client.waitForStarted(10000));

    // At each checkpoint the client waits until the test has looked and lets it go on.
    QString proxyWhileConnected;
    QString portWhileConnected;
    qint64 corePid = 0;
    QString proxyAfterDisconnect;
    QElapsedTimer elapsed;
    elapsed.start();
    while (client.state() != QProcess::NotRunning && elapsed.elapsed() < 90000) {
        for (const QJsonObject &checkpoint : events(QStringLiteral("checkpoint"))) {
            const QString name = checkpoint.value(QStringLiteral("name")).toString();
            const QString go = report + QLatin1Char('.') + name + QStringLiteral(".go");
            if (QFile::exists(go))
                continue;
            if (name == QLatin1String("connected")) {
                proxyWhileConnected = gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"));
                portWhileConnected = gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
                corePid = qint64(checkpoint.value(QStringLiteral("corePid")).toDouble());
            } else if (name == QLatin1String("stopped")) {
                proxyAfterDisconnect = gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"));
            }
            writeFile(go, "go");
        }
        client.waitForFinished(50);
    }
    ASSERT_EQ(client.state(), QProcess::NotRunning) << "the client did not end";
    const QString log = QString::fromUtf8(readFile(path(QStringLiteral("client.log"))));
    EXPECT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log.right(3000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << qPrintable(log.right(3000));

    // The geo-data files were copied into the home folder.
    const QString home = path(QStringLiteral("home/.local/share/TALVERO"));
    for (const char *name : {"geoip.metadb", "GeoIP.dat", "GeoSite.dat", "ASN.mmdb"})
        EXPECT_TRUE(QFile::exists(home + QLatin1Char('/') + QLatin1String(name))) << name;
    // The profile was downloaded and stored.
    EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files).size(), 1);

    // Connected: the system proxy pointed at the core's mixed port, traffic in the live state.
    EXPECT_EQ(proxyWhileConnected, QStringLiteral("'manual'"));
    EXPECT_EQ(portWhileConnected, QStringLiteral("7790"));
    const QList<QJsonObject> states = events(QStringLiteral("checkpoint"));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_GT(states.first().value(QStringLiteral("traffics")).toInt(), 0);
    EXPECT_TRUE(states.first().value(QStringLiteral("updateLoop")).toBool());
    // Disconnected and after the exit: the system proxy is off.
    EXPECT_EQ(proxyAfterDisconnect, QStringLiteral("'none'"));
    EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")),
              QStringLiteral("'none'"));

    // The core is stopped.
    ASSERT_GT(corePid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(corePid)); }, 5000));

    // The core's requests came in the right order.
    const QStringList methods = coreMethods(path(QStringLiteral("core.jsonl")));
    const QStringList order{"getIsInit", "initClash", "updateConfig", "getProxies",
                            "validateConfig", "updateConfig", "getProxies", "startListener",
                            "getTraffic", "getTotalTraffic", "stopListener", "resetTraffic",
                            "shutdown"};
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

} // namespace
