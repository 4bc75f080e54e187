// The update offer end to end on the desktop: after signing in, the home page's check finds a
// newer installer at the service, the update dialog offers it, a click on "立即升级" downloads it
// with the dialog showing "正在更新", the dialog closes when the whole file is there, and the
// client refuses to run it here (no signature check exists on this system).

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, AnOfferedUpdateIsDownloadedWithProgressAndNeverRunUnverified)
{
    const QString installer = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
    peer.account({{"email", email},
                  {"passwd", "pass-e2e"},
                  {"sub_link", QString(peer.origin() + QStringLiteral("/sub/e2e"))},
                  {"version", QJsonObject{{"download_url", QString(peer.origin() + installer)},
                                          {"force_update", false}}}});
    ASSERT_TRUE(
        peer.control(QStringLiteral("installer"),
                     {{"path", installer}, {"kind", "slow"}, {"size", 400000}, {"piece_ms", 100}})
            .value(QStringLiteral("ok"))
            .toBool());

    const QJsonArray script{
        wait(QStringLiteral("firstFrame")),
        QJsonObject{{"do", "login"}, {"email", email}, {"password", "pass-e2e"}},
        QJsonObject{{"do", "showHome"}},
        wait(QStringLiteral("widget:DesktopHomePage")),
        wait(QStringLiteral("property:UpdateDialogVersion.text=版本号：99.0.1")),
        wait(QStringLiteral("widget:UpdateDialogLater")),
        QJsonObject{{"do", "click"}, {"widget", "UpdateDialogUpgrade"}},
        wait(QStringLiteral("property:UpdateDialogTitle.text=正在更新")),
        wait(QStringLiteral("widget:UpdateDialogProgress")),
        wait(QStringLiteral("gone:UpdateDialog")),
        wait(QStringLiteral("property:OverlayToast.talvText=更新失败： [UP00]")),
        QJsonObject{{"do", "checkpoint"}, {"name", "refused"}},
        QJsonObject{{"do", "exit"}},
    };
    startClient(script);
    runToEnd();
    expectCleanExit();

    // The whole installer lies in the documents folder under its one name, and no part of it
    // anywhere else there (the log file of the client lives there too).
    const QString documents = path(QStringLiteral("home/Documents"));
    EXPECT_EQ(QFileInfo(documents + QStringLiteral("/TALVERO.exe")).size(), 400000);
    QStringList files = QDir(documents).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QStringLiteral("app_log.txt"));
    EXPECT_EQ(files, QStringList{QStringLiteral("TALVERO.exe")});
    const QString output = QString::fromUtf8(readFile(path(QStringLiteral("client.log"))));
    EXPECT_TRUE(output.contains(QStringLiteral("ota下载的软件包路径：") + documents +
                                QStringLiteral("/TALVERO.exe")))
        << qPrintable(log());
    EXPECT_TRUE(output.contains(QStringLiteral("no Authenticode trust check")))
        << qPrintable(log());
    EXPECT_FALSE(output.contains(QStringLiteral("已成功触发管理员权限请求")));

    // The installer lies at the API's own address: the download carried the session's token.
    const QList<QJsonObject> downloads = peer.journalFor(installer);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_TRUE(journalHeader(downloads[0], QStringLiteral("Authorization"))
                    .startsWith(QStringLiteral("Bearer ")));
    EXPECT_GT(journalHeader(downloads[0], QStringLiteral("Authorization")).size(), 10);
}

} // namespace
