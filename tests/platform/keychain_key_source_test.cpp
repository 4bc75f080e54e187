#include "platform/aes_gcm_data_protector.h"
#include "platform/keychain_key_source.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace talv;

// Needs a reachable Secret Service: CTest runs this program a second time inside a private
// D-Bus session with an unlocked keyring (with_secret_service.sh), which sets TALV_SECRET_SERVICE.
TEST(KeychainKeySource, KeyIsMadeOnceAndFoundAgain)
{
    if (qEnvironmentVariable("TALV_SECRET_SERVICE") != QLatin1String("1"))
        GTEST_SKIP() << "no Secret Service session";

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
