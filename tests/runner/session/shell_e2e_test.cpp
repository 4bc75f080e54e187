// The desktop shell of the real client: one client per home folder, links handed from a second
// client to the running one, and the system's request to end.

#include "runner/session/client_session.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>

using namespace talv::test;

namespace {

class ShellEndToEndTest : public ClientEndToEndTest
{
protected:
    // Starts a second client with the first one's environment and waits for its end.
    QProcess &runSecondClient(const QStringList &arguments, const QString &logName)
    {
        second = std::make_unique<QProcess>();
        second->setProcessEnvironment(client.processEnvironment());
        second->setStandardErrorFile(path(logName));
        second->setStandardOutputFile(QProcess::nullDevice());
        second->start(QStringLiteral(TALV_PROGRAM), arguments);
        second->waitForFinished(20000);
        return *second;
    }

    std::unique_ptr<QProcess> second;
};

TEST_F(ShellEndToEndTest, ASecondClientEndsAtOnceAndHandsItsProfileLinkToTheRunningOne)
{
    peer.control(QStringLiteral("subscription"), {{"path", "/sub/linked"}, {"preset", "good"}});
    const QString address = peer.origin() + QStringLiteral("/sub/linked?token=s3cret");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"),
                       QString::fromLatin1(QUrl::toPercentEncoding(address)));
    const QString link = QStringLiteral("vantor://install-config?") + query.toString();

    startClient(QJsonArray{
        QJsonObject{{"wait", "firstFrame"}}, QJsonObject{{"do", "checkpoint"}, {"name", "running"}},
        QJsonObject{{"wait", "dialog"}}, QJsonObject{{"do", "answerDialog"}, {"confirm", true}},
        QJsonObject{{"wait", "profile"}}, QJsonObject{{"wait", "initialised"}},
        QJsonObject{{"do", "checkpoint"}, {"name", "imported"}}, QJsonObject{{"do", "exit"}}});
    QJsonObject imported;
    int plainExit = -1;
    int linkExit = -1;
    runToEnd([&](const QJsonObject &checkpoint) {
        if (checkpoint.value(QStringLiteral("name")).toString() == QLatin1String("imported")) {
            imported = checkpoint;
            return;
        }
        // Without a link the second client just ends; with one it hands it over first.
        QProcess &plain = runSecondClient({}, QStringLiteral("second-plain.log"));
        plainExit = plain.state() == QProcess::NotRunning ? plain.exitCode() : -2;
        QProcess &linked = runSecondClient({link}, QStringLiteral("second-link.log"));
        linkExit = linked.state() == QProcess::NotRunning ? linked.exitCode() : -2;
    });
    expectCleanExit();
    EXPECT_EQ(plainExit, 0) << readFile(path(QStringLiteral("second-plain.log"))).constData();
    EXPECT_EQ(linkExit, 0) << readFile(path(QStringLiteral("second-link.log"))).constData();
    EXPECT_TRUE(readFile(path(QStringLiteral("second-link.log")))
                    .contains("the link went to the running client"));

    // The first client asked, then imported and applied the linked profile.
    const QList<QJsonObject> dialogs = events(QStringLiteral("dialog"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].value(QStringLiteral("text")).toString().contains(address));
    EXPECT_EQ(imported.value(QStringLiteral("profiles")).toInt(), 1);
    EXPECT_EQ(imported.value(QStringLiteral("profileUrl")).toString(), address);
    EXPECT_GT(imported.value(QStringLiteral("groups")).toInt(), 0);

    // The running client made itself the handler of the three schemes for this user.
    const QByteArray handler =
        readFile(path(QStringLiteral("home/.local/share/applications/talvero-links.desktop")));
    EXPECT_TRUE(handler.contains("MimeType=x-scheme-handler/clash;x-scheme-handler/clashmeta;"
                                 "x-scheme-handler/vantor;"))
        << handler.constData();
    EXPECT_TRUE(handler.contains("Exec=\"")) << handler.constData();

    // The link's address never reached a log line.
    const QByteArray logs = readFile(path(QStringLiteral("client.log"))) +
                            readFile(path(QStringLiteral("second-link.log")));
    EXPECT_TRUE(logs.contains("onAppLink: ")) << logs.right(3000).constData();
    EXPECT_FALSE(logs.contains("s3cret")) << logs.right(3000).constData();
}

// Closed to the tray, the client is brought back by the next start of the program; a link
// handed to it then shows the window with its question. Where the desktop has no tray, closing
// leaves the window minimised instead of hidden.
TEST_F(ShellEndToEndTest, ASecondStartBringsBackTheHiddenWindowAndNoTrayMeansMinimised)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                  peer.origin() + QStringLiteral("/sub/other"))));
    const QString link = QStringLiteral("clash://install-config?") + query.toString();
    const auto close = QJsonObject{{"do", "closeWindow"}};
    startClient(joined(
        signInAndImport(),
        QJsonArray{wait(QStringLiteral("initialised")), close, wait(QStringLiteral("windowHidden")),
                   checkpoint(QStringLiteral("hidden")), wait(QStringLiteral("windowShown")), close,
                   wait(QStringLiteral("windowHidden")), checkpoint(QStringLiteral("hiddenAgain")),
                   wait(QStringLiteral("windowShown")), wait(QStringLiteral("dialog")),
                   QJsonObject{{"do", "answerDialog"}, {"confirm", false}},
                   QJsonObject{{"do", "exit"}}}));
    QMap<QString, int> exits;
    runToEnd([&](const QJsonObject &checkpoint) {
        const QString name = checkpoint.value(QStringLiteral("name")).toString();
        QProcess &second =
            runSecondClient(name == QLatin1String("hidden") ? QStringList() : QStringList{link},
                            name + QStringLiteral(".log"));
        exits[name] = second.state() == QProcess::NotRunning ? second.exitCode() : -2;
    });
    expectCleanExit();
    EXPECT_EQ(exits.value(QStringLiteral("hidden"), -1), 0)
        << readFile(path(QStringLiteral("hidden.log"))).constData();
    EXPECT_EQ(exits.value(QStringLiteral("hiddenAgain"), -1), 0)
        << readFile(path(QStringLiteral("hiddenAgain.log"))).constData();
    const QList<QJsonObject> dialogs = events(QStringLiteral("dialog"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]
                    .value(QStringLiteral("text"))
                    .toString()
                    .contains(peer.origin() + QStringLiteral("/sub/other")));

    // No tray: closing minimises; the window stays on the taskbar.
    qputenv("TALV_TEST_TRAY", "none");
    startClient(joined(signInAndImport(), QJsonArray{wait(QStringLiteral("initialised")), close,
                                                     wait(QStringLiteral("windowMinimized")),
                                                     QJsonObject{{"do", "exit"}}}));
    qunsetenv("TALV_TEST_TRAY");
    runToEnd();
    expectCleanExit();
}

TEST_F(ShellEndToEndTest, TheSystemsRequestToEndSwitchesTheProxyOffAndStopsTheCore)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QJsonArray script = signInAndImport();
        script.append(QJsonObject{{"do", "startConnection"}});
        script.append(QJsonObject{{"wait", "connected"}});
        // A name of its own per round: the go file of the last round stays.
        script.append(
            QJsonObject{{"do", "checkpoint"}, {"name", QStringLiteral("connected%1").arg(signal)}});
        startClient(script);
        QJsonObject connected;
        QString proxyWhileConnected;
        runToEnd([&](const QJsonObject &checkpoint) {
            connected = checkpoint;
            proxyWhileConnected = proxyModeWhileConnected();
            ::kill(pid_t(client.processId()), signal);
        });
        EXPECT_EQ(proxyWhileConnected, QStringLiteral("'manual'"));
        expectCleanExit();
        const qint64 corePid = qint64(connected.value(QStringLiteral("corePid")).toDouble());
        ASSERT_GT(corePid, 0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(corePid)); }, 5000));
        EXPECT_EQ(coreMethods(path(QStringLiteral("core.jsonl"))).last(),
                  QStringLiteral("shutdown"));
    }
}

TEST_F(ShellEndToEndTest, TheTrayConnectsShowsTheHiddenWindowAndEndsTheClient)
{
    const QString picture = path(QStringLiteral("shown-again.png"));
    const auto wait = [](const char *condition) { return QJsonObject{{"wait", condition}}; };
    const auto tray = [](const char *item) { return QJsonObject{{"do", "tray"}, {"item", item}}; };
    startClient(
        QJsonArray{wait("firstFrame"),
                   QJsonObject{{"do", "login"}, {"email", email}, {"password", "pass-e2e"}},
                   QJsonObject{{"do", "showHome"}}, wait("widget:DesktopHomePage"),
                   wait("property:planCard.shopLabel=立即续费"), wait("initialised"),
                   // The tray's connect item presses the home page's connect button.
                   tray("一键加速"), wait("property:connectButton.label=断开连接"),
                   wait("connected"), QJsonObject{{"do", "checkpoint"}, {"name", "connected"}},
                   // Closed with "minimise on exit": hidden to the tray, drawing paused 5 s later.
                   QJsonObject{{"do", "closeWindow"}}, wait("windowHidden"),
                   QJsonObject{{"wait", "framesPaused"}, {"timeout_ms", 15000}},
                   // The tray's panel item shows it again, drawing.
                   tray("打开面板"), wait("windowShown"), wait("framesRunning"),
                   QJsonObject{{"do", "grab"}, {"file", picture}},
                   // The tray's exit item ends the client the whole way.
                   tray("退出")});
    QString proxyWhileConnected;
    runToEnd([&](const QJsonObject &) { proxyWhileConnected = proxyModeWhileConnected(); });
    expectCleanExit();
    EXPECT_EQ(proxyWhileConnected, QStringLiteral("'manual'"));
    EXPECT_EQ(coreMethods(path(QStringLiteral("core.jsonl"))).last(), QStringLiteral("shutdown"));
    const QByteArray logs = readFile(path(QStringLiteral("client.log")));
    EXPECT_TRUE(logs.contains("[App] pause")) << logs.right(3000).constData();
    EXPECT_TRUE(logs.contains("[App] resume"));
    EXPECT_GT(QFileInfo(picture).size(), 0);
    const QString folder = qEnvironmentVariable("TALV_SCREENS_DIR");
    if (!folder.isEmpty())
        QFile::copy(picture,
                    QDir(folder).filePath(QStringLiteral("shell_home_after_hide_show.png")));
}

} // namespace
