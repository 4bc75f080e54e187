#include "shell/link_relay.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace talv;

namespace {

// A link sent while the running client is still starting (its socket not yet listening) reaches
// it once it listens; with nobody listening at all the sender gives up at its time-out.
TEST(LinkRelayTest, ALinkWaitsForARunningClientThatListensLate)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString lockFile = home.filePath(QStringLiteral("client.lock"));
    LinkRelay running(lockFile);
    QStringList received;
    QObject::connect(&running, &LinkRelay::linkReceived,
                     [&](const QString &link) { received << link; });

    LinkRelay second(lockFile);
    std::optional<bool> handed;
    second.send(QStringLiteral("clash://install-config?url=x"), 5000,
                [&](bool ok) { handed = ok; });
    QTest::qWait(200);
    EXPECT_FALSE(handed.has_value());
    ASSERT_TRUE(running.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.has_value(); }, 5000));
    EXPECT_TRUE(*handed);
    EXPECT_EQ(received, QStringList{QStringLiteral("clash://install-config?url=x")});

    LinkRelay nobody(home.filePath(QStringLiteral("other.lock")));
    std::optional<bool> answered;
    nobody.send(QStringLiteral("clash://install-config?url=y"), 300,
                [&](bool ok) { answered = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
    EXPECT_FALSE(*answered);
}

} // namespace
