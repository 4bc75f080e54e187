#include "shell/link_manager.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

TEST(LinkManagerTest, OnlyInstallLinksWithAnAddressReachTheSubscriber)
{
    const struct
    {
        const char *link;
        std::optional<QString> address;
    } cases[] = {
        {"clash://install-config?url=https%3A%2F%2Fsub.example%2Fa%3Fb%3D1",
         QStringLiteral("https://sub.example/a?b=1")},
        {"vantor://install-config?name=x&url=http://h/p", QStringLiteral("http://h/p")},
        {"clashmeta://install-config?name=x", std::nullopt},
        {"clash://other-host?url=https://sub.example/", std::nullopt},
        {"not a link", std::nullopt},
    };
    LinkManager links;
    QStringList received;
    // Links before the first subscription wait for it.
    links.receive(QString::fromLatin1(cases[0].link));
    links.initAppLinksListen([&](const QString &address) { received << address; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(LinkManager::profileAddress(QString::fromLatin1(c.link)), c.address);
        links.receive(QString::fromLatin1(c.link));
    }
    EXPECT_EQ(received, (QStringList{QStringLiteral("https://sub.example/a?b=1"),
                                     QStringLiteral("https://sub.example/a?b=1"),
                                     QStringLiteral("http://h/p")}));
    // Cancelled: links wait again.
    links.cancel();
    links.receive(QString::fromLatin1(cases[1].link));
    EXPECT_EQ(received.size(), 3);
}

TEST(LinkManagerTest, TheLoggedLinkShowsNoQueryValueOrUserInfo)
{
    const QString masked = LinkManager::maskedLink(
        QStringLiteral("clash://me:pw@install-config?url=https%3A%2F%2Fsub.example%2Ftoken&n=1#f"));
    EXPECT_TRUE(masked.startsWith(QStringLiteral("clash://install-config?url=")))
        << masked.toStdString();
    for (const char *secret : {"sub.example", "token", "me", "pw", "#f"})
        EXPECT_FALSE(masked.contains(QLatin1String(secret))) << secret;
}

} // namespace
