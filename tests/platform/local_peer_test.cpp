#include "platform/local_peer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talv;

namespace {

// A connected peer of this process's user is told apart from one of another user (a child
// process that gave up the super-user's rights before it connected) and from no socket at all.
TEST(LocalPeerTest, TellsThePeersUser)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(LocalPeer::isCurrentUser(pair[0]), std::optional<bool>(true));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(LocalPeer::isCurrentUser(-1), std::nullopt);

    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's peer needs the super-user's rights";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("s")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok =
            ::setgid(65534) == 0 && ::setuid(65534) == 0 && client >= 0 &&
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        char byte = 0;
        if (ok)
            (void)::read(client, &byte, 1); // until the parent has looked
        ::_exit(ok ? 0 : 1);
    }
    pollfd ready{server, POLLIN, 0};
    const bool connected = ::poll(&ready, 1, 10000) == 1;
    const int accepted = connected ? ::accept(server, nullptr, nullptr) : -1;
    if (accepted < 0)
        ::kill(child, SIGKILL);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(LocalPeer::isCurrentUser(accepted), std::optional<bool>(false));
    ::close(accepted);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(server);
}

} // namespace
