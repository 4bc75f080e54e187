// The update offer end to end on the desktop of this system, which cannot run the service's
// installer: after signing in, the home page's check finds a newer installer at the service, the
// user is told of the version and of the website to get it from, nothing is downloaded, and the
// window stays free to use, also when the update is forced.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, AnOfferedUpdateThatCannotRunHereIsOnlyTold)
{
    const QString installer = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
    peer.account({{"email", email},
                  {"passwd", "pass-e2e"},
                  {"sub_link", QString(peer.origin() + QStringLiteral("/sub/e2e"))},
                  {"version", QJsonObject{{"download_url", QString(peer.origin() + installer)},
                                          {"force_update", true}}}});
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
        wait(QStringLiteral(
            "property:OverlayToast.talvText~^发现新版本99\\.0\\.1，请前往官网下载：https://")),
        // Nothing covers the window.
        wait(QStringLiteral("gone:OverlayDialog")),
        wait(QStringLiteral("gone:UpdateDialog")),
        QJsonObject{{"do", "exit"}},
    };
    startClient(script);
    runToEnd();
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());

    EXPECT_TRUE(peer.journalFor(installer).isEmpty());
    const QString documents = path(QStringLiteral("home/Documents"));
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/TALVERO.exe")));
    const QString output = QString::fromUtf8(readFile(path(QStringLiteral("client.log"))));
    EXPECT_FALSE(output.contains(QStringLiteral("ota下载的软件包路径："))) << qPrintable(log());
}

} // namespace
