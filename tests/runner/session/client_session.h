#pragma once

// The client end to end: the real program TALVERO with its application library, the stand-in
// core beside it and the service peer on loopback, in a fresh home folder, inside a private
// session bus (secret store and desktop proxy settings), driven by the client's test driver.

#include "support/service_peer.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talv::test {

// Steps of the test driver's script.
inline QJsonObject wait(const QString &condition, int timeoutMs = 20000)
{
    return QJsonObject{{"wait", condition}, {"timeout_ms", timeoutMs}};
}

inline QJsonObject click(const QString &widget, const QJsonObject &extra = {})
{
    QJsonObject command = extra;
    command.insert(QStringLiteral("do"), QStringLiteral("click"));
    command.insert(QStringLiteral("widget"), widget);
    return command;
}

inline QJsonObject checkpoint(const QString &name)
{
    return QJsonObject{{"do", "checkpoint"}, {"name", name}};
}

// `first`, then the steps of `rest`.
inline QJsonArray joined(QJsonArray first, const QJsonArray &rest)
{
    for (const QJsonValue &step : rest)
        first.append(step);
    return first;
}

// Signs in through the login form and waits for the home page with its plan and an initialised
// core (the home page imports the service profile by itself).
inline QJsonArray signInThroughTheForm(const QString &email, const QString &password)
{
    return QJsonArray{
        wait(QStringLiteral("firstFrame")),
        wait(QStringLiteral("widget:emailField")),
        click(QStringLiteral("emailField")),
        QJsonObject{{"do", "type"}, {"widget", "emailField"}, {"text", email}},
        click(QStringLiteral("passwordField")),
        QJsonObject{{"do", "type"}, {"widget", "passwordField"}, {"text", password}},
        click(QStringLiteral("loginButton")),
        wait(QStringLiteral("widget:DesktopHomePage")),
        wait(QStringLiteral("property:planCard.shopLabel=立即续费")),
        wait(QStringLiteral("initialised")),
        checkpoint(QStringLiteral("home")),
    };
}

// Signs in through the driver (not the form, which a second test of the same session bus finds
// filled with the password the first one saved) and waits for the home page as above.
inline QJsonArray signInAndShowHome(const QString &email, const QString &password)
{
    return QJsonArray{
        wait(QStringLiteral("firstFrame")),
        QJsonObject{{"do", "login"}, {"email", email}, {"password", password}},
        QJsonObject{{"do", "showHome"}},
        wait(QStringLiteral("widget:DesktopHomePage")),
        wait(QStringLiteral("property:planCard.shopLabel=立即续费")),
        wait(QStringLiteral("initialised")),
    };
}

inline QString gsettings(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QList<QJsonObject> jsonLines(const QString &file)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : readLines(file))
        out.append(QJsonDocument::fromJson(line).object());
    return out;
}

// The methods of the requests the core received, in order.
inline QStringList coreMethods(const QString &journal)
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

    // The system proxy's mode while the client is connected: the client points the system proxy
    // at its port beside the start, without holding the connection's status for it, so the mode
    // is read until it is 'manual' (10 s at most) and then returned as it is.
    static QString proxyModeWhileConnected()
    {
        QString mode;
        (void)soon(
            [&] {
                mode = proxyMode();
                return mode == QLatin1String("'manual'");
            },
            10000);
        return mode;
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
                     const ServicePeer *service = nullptr, const QStringList &arguments = {})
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
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        if (!coreScript.isEmpty()) {
            ASSERT_TRUE(
                writeFile(path(QStringLiteral("core.json")), QJsonDocument(coreScript).toJson()));
            environment.insert(QStringLiteral("TALV_CORE_SCRIPT"),
                               path(QStringLiteral("core.json")));
        }
        client.setProcessEnvironment(environment);
        client.setStandardErrorFile(path(QStringLiteral("client.log")));
        client.setStandardOutputFile(QProcess::nullDevice());
        client.start(program, arguments);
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
    // The program started; a test may start a copy laid out with another core beside it.
    QString program = QStringLiteral(TALV_PROGRAM);
    // Set for the client beside the fixture's own (the device type of a form, for one).
    QMap<QString, QString> extraEnvironment;
    ServicePeer peer;
    QTemporaryDir dir;
    QProcess client;
};

} // namespace talv::test
