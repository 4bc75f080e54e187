// The test driver clicks as a user does: at the widget's place in the window, once nothing covers
// it. While the sign-out dialog lies over the tools page, a tab under its barrier is not pressed
// through it: the script stops there, naming what covers the tab.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, AClickDoesNotReachAWidgetUnderADialog)
{
    const QJsonArray script = joined(signInThroughTheForm(email, QStringLiteral("pass-e2e")),
                                     {
                                         click(QStringLiteral("tabTools")),
                                         wait(QStringLiteral("widget:logoutButton")),
                                         click(QStringLiteral("logoutButton")),
                                         wait(QStringLiteral("widget:logoutConfirm")),
                                         click(QStringLiteral("tabHome"), {{"timeout_ms", 1500}}),
                                         QJsonObject{{"do", "exit"}},
                                     });
    startClient(script);
    runToEnd();

    const QList<QJsonObject> failed = events(QStringLiteral("failed"));
    ASSERT_EQ(failed.size(), 1) << qPrintable(log());
    EXPECT_TRUE(failed.first()
                    .value(QStringLiteral("why"))
                    .toString()
                    .startsWith(QStringLiteral("tabHome stays covered by ")))
        << qPrintable(failed.first().value(QStringLiteral("why")).toString());
    for (const QJsonObject &input : events(QStringLiteral("input")))
        EXPECT_NE(input.value(QStringLiteral("widget")).toString(), QStringLiteral("tabHome"));
    EXPECT_EQ(client.exitCode(), 3);
}

} // namespace
