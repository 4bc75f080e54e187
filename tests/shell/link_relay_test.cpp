#include "shell/link_relay.h"

#include "base/timings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace talv;

namespace {

class LinkRelayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QObject::connect(&running, &LinkRelay::linkReceived,
                         [this](const QString &link) { received << link; });
    }
    void TearDown() override { timings() = Timings(); }

    // What the second client's send reported.
    std::optional<bool> send(LinkRelay &from, const QString &link, int timeoutMs = 5000)
    {
        std::optional<bool> handed;
        from.send(link, timeoutMs, [&](bool ok) { handed = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return handed.has_value(); }, 10000));
        return handed;
    }

    QTemporaryDir home;
    QString lockFile = home.filePath(QStringLiteral("client.lock"));
    LinkRelay running{lockFile};
    QStringList received;
};

// A link sent while the running client is still starting (its socket not yet listening) reaches
// it once it listens; with nobody listening at all the sender gives up at its time-out.
TEST_F(LinkRelayTest, ALinkWaitsForARunningClientThatListensLate)
{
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
    EXPECT_EQ(send(nobody, QStringLiteral("clash://install-config?url=y"), 300), false);
}

// Every later start brings the running client to the front, with a link or without one.
TEST_F(LinkRelayTest, EverySecondStartAsksTheRunningClientToComeToTheFront)
{
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &LinkRelay::activationRequested);
    LinkRelay second(lockFile);
    EXPECT_EQ(send(second, QString()), true);
    EXPECT_EQ(activations.size(), 1);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(send(second, QStringLiteral("vantor://install-config?url=z")), true);
    EXPECT_EQ(activations.size(), 2);
    EXPECT_EQ(received, QStringList{QStringLiteral("vantor://install-config?url=z")});
}

// The socket lies in the user's private runtime folder: a socket another user made under the
// client's name in the shared temporary folder never gets a link.
TEST_F(LinkRelayTest, TheSocketLiesInThePrivateRuntimeFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(QFileInfo(running.serverName()).absolutePath(), QDir(runtime).absolutePath());
    EXPECT_EQ(QFileInfo(runtime).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    QLocalServer squatter;
    const QString sharedName = QFileInfo(running.serverName()).fileName();
    QLocalServer::removeServer(sharedName);
    ASSERT_TRUE(squatter.listen(sharedName));
    EXPECT_NE(squatter.fullServerName(), running.serverName());
    LinkRelay second(lockFile);
    EXPECT_EQ(send(second, QStringLiteral("clash://install-config?url=secret"), 300), false);
    EXPECT_FALSE(squatter.hasPendingConnections());

    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(QFileInfo::exists(running.serverName()));
    EXPECT_EQ(send(second, QStringLiteral("clash://install-config?url=secret")), true);
    EXPECT_FALSE(squatter.hasPendingConnections());
    EXPECT_EQ(received.size(), 1);
}

// A link reaches the running client whole or the sender hears that it did not: never cut short
// while the sender reports it delivered.
TEST_F(LinkRelayTest, ALongLinkArrivesWholeOrIsReportedRefused)
{
    ASSERT_TRUE(running.listen());
    const QString prefix = QStringLiteral("clash://install-config?url=");
    const auto linkOf = [&](qint64 bytes) -> QString {
        return prefix + QString(bytes - prefix.size(), QLatin1Char('a'));
    };
    const struct
    {
        const char *name;
        qint64 bytes;
        bool handed;
    } cases[]{
        {"the longest link", LinkRelay::maxLinkBytes, true},
        {"one byte over", LinkRelay::maxLinkBytes + 1, false},
        {"four times the limit", 4 * LinkRelay::maxLinkBytes, false},
    };
    LinkRelay second(lockFile);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        EXPECT_EQ(send(second, linkOf(c.bytes)), c.handed);
        EXPECT_EQ(received, c.handed ? QStringList{linkOf(c.bytes)} : QStringList());
    }

    // Written straight into the socket, a line over the limit is refused, not cut.
    for (const qint64 bytes : {LinkRelay::maxLinkBytes + 1, qint64(64 * 1024 + 10)}) {
        SCOPED_TRACE(bytes);
        received.clear();
        QLocalSocket raw;
        raw.connectToServer(running.serverName());
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write(linkOf(bytes).toUtf8() + '\n');
        ASSERT_TRUE(QTest::qWaitFor([&] { return raw.canReadLine(); }, 5000));
        EXPECT_EQ(raw.readLine().trimmed(), QByteArray("refused"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_TRUE(received.isEmpty());
    }
}

// Connections that send no whole line are closed after the idle time: they cannot pile up.
TEST_F(LinkRelayTest, IdleConnectionsAreClosed)
{
    timings() = Timings::scaled(0.02); // 100 ms
    ASSERT_TRUE(running.listen());
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(running.serverName());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    idle.front()->write("clash://install-config?url=half a line");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QLocalSocket::UnconnectedState;
            });
        },
        10000));
    EXPECT_TRUE(received.isEmpty());
    // The relay still takes links afterwards.
    LinkRelay second(lockFile);
    EXPECT_EQ(send(second, QStringLiteral("clash://install-config?url=w")), true);
}

} // namespace
