#include "platform/aes_gcm_data_protector.h"
#include "platform/keychain_key_source.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace talv;

// Needs a reachable Secret Service: CTest runs this program inside a private D-Bus session with an
// unlocked keyring (run_with_keyring.sh), which sets TALV_KEYRING.
TEST(KeychainKeySource, KeyIsMadeOnceAndFoundAgain)
{
    const QByteArray mode = qgetenv("TALV_KEYRING");
    if (mode == "absent")
        GTEST_SKIP() << "no session bus or keyring daemon installed";
    ASSERT_EQ(mode, QByteArray("session"))
        << "run through tests/platform/keyring/run_with_keyring.sh";

    const QString entry =
        QStringLiteral("data-protector-key-test-%1").arg(QCoreApplication::applicationPid());
    auto first = std::make_shared<KeychainKeySource>(QStringLiteral("TALVERO-test"), entry);
    ASSERT_TRUE(first->removeStoredKey());
    const std::optional<Bytes> key = first->key();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);

    // The next run finds the stored key, so values sealed before still open.
    auto second = std::make_shared<KeychainKeySource>(QStringLiteral("TALVERO-test"), entry);
    EXPECT_EQ(second->key(), key);
    AesGcmDataProtector before(first);
    AesGcmDataProtector after(second);
    const Bytes clear{'p', 'w'};
    EXPECT_EQ(after.unprotect(*before.protect(clear)), clear);

    EXPECT_TRUE(second->removeStoredKey());
    auto third = std::make_shared<KeychainKeySource>(QStringLiteral("TALVERO-test"), entry);
    const std::optional<Bytes> fresh = third->key();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, key);
    EXPECT_TRUE(third->removeStoredKey());
}
