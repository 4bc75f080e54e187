// Runs through run_with_keyring.sh, against the real Secret Service of a private session bus.
#include "platform/keychain_secret_store.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using namespace talv;
using Status = SecretResult::Status;

namespace {

class KeychainSecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray mode = qgetenv("TALV_KEYRING");
        if (mode == "absent")
            GTEST_SKIP() << "no session bus or keyring daemon installed";
        ASSERT_EQ(mode, QByteArray("session"))
            << "run through tests/platform/keyring/run_with_keyring.sh";
    }

    template <class Start> SecretResult await(Start &&start)
    {
        std::optional<SecretResult> result;
        // The jobs run on the keychain thread; their answers come back on the caller's.
        start([&](const SecretResult &r) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            result = r;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(SecretResult{});
    }

    SecretResult read(SecretStore &store, const QString &entry)
    {
        return await([&](auto done) { store.read(entry, nullptr, done); });
    }
    SecretResult write(SecretStore &store, const QString &entry, const QString &secret)
    {
        return await([&](auto done) { store.write(entry, secret, nullptr, done); });
    }
    SecretResult remove(SecretStore &store, const QString &entry)
    {
        return await([&](auto done) { store.remove(entry, nullptr, done); });
    }
};

// True when `needle` appears in clear in any file under `folder`.
bool appearsInFiles(const QString &folder, const QByteArray &needle)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

} // namespace

TEST_F(KeychainSecretStoreTest, SecretsLiveInTheSystemStore)
{
    KeychainSecretStore store(QStringLiteral("TALVERO-test"));
    const QString entry = QLatin1String(SecretStore::refreshTokenEntry);
    const QString secret = QStringLiteral("rt-Zq8\"密钥 \\ 7f3a");

    const SecretResult first = write(store, entry, secret);
    ASSERT_EQ(first.status, Status::ok) << first.error.toStdString();
    SecretResult found = read(store, entry);
    ASSERT_EQ(found.status, Status::ok) << found.error.toStdString();
    EXPECT_EQ(found.value, secret);

    // A second store object (as after a restart) sees the same secret; another service does not.
    KeychainSecretStore again(QStringLiteral("TALVERO-test"));
    EXPECT_EQ(read(again, entry).value, secret);
    KeychainSecretStore other(QStringLiteral("TALVERO-other"));
    EXPECT_EQ(read(other, entry).status, Status::notFound);

    ASSERT_TRUE(write(store, entry, QStringLiteral("rt-2")).ok());
    EXPECT_EQ(read(store, entry).value, QStringLiteral("rt-2"));

    // Nothing of the secret lies in clear in the user's files (no plain-file fallback).
    EXPECT_FALSE(appearsInFiles(qEnvironmentVariable("HOME"), "rt-Zq8"));
    EXPECT_FALSE(appearsInFiles(qEnvironmentVariable("HOME"), "rt-2"));

    ASSERT_TRUE(remove(store, entry).ok());
    EXPECT_EQ(read(store, entry).status, Status::notFound);
    EXPECT_TRUE(remove(store, entry).ok()); // removing what is not there is no failure
}

// A read started ahead answers the next read of its entry, whether it is still running or has
// finished; a write or removal in between wins over it, and a reader gone by the answer gets none.
TEST_F(KeychainSecretStoreTest, AReadAheadAnswersTheNextReadUnlessTheEntryChanges)
{
    KeychainSecretStore store(QStringLiteral("TALVERO-ahead"));
    const QString entry = QLatin1String(SecretStore::accessTokenEntry);
    const QString other = QLatin1String(SecretStore::passwordEntry);
    ASSERT_TRUE(write(store, entry, QStringLiteral("at-1")).ok());

    store.readAhead(entry);
    EXPECT_EQ(read(store, entry).value, QStringLiteral("at-1")); // joins the running read

    store.readAhead(entry);
    EXPECT_EQ(read(store, other).status, Status::notFound);      // the store's jobs run in turn
    EXPECT_EQ(read(store, entry).value, QStringLiteral("at-1")); // takes the finished answer

    store.readAhead(entry);
    ASSERT_TRUE(write(store, entry, QStringLiteral("at-2")).ok());
    EXPECT_EQ(read(store, entry).value, QStringLiteral("at-2"));

    store.readAhead(entry);
    ASSERT_TRUE(remove(store, entry).ok());
    EXPECT_EQ(read(store, entry).status, Status::notFound);

    ASSERT_TRUE(write(store, entry, QStringLiteral("at-3")).ok());
    store.readAhead(entry);
    bool answered = false;
    {
        QObject gone;
        store.read(entry, &gone, [&](const SecretResult &) { answered = true; });
    }
    EXPECT_EQ(read(store, entry).value, QStringLiteral("at-3"));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(remove(store, entry).ok());
}
