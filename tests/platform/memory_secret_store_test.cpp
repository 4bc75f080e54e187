#include "platform/keychain_secret_store.h"
#include "platform/memory_secret_store.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace talv;
using Status = SecretResult::Status;

namespace {

// Runs one operation and waits for its report.
template <class Start> SecretResult await(Start &&start)
{
    std::optional<SecretResult> result;
    start([&](const SecretResult &r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "reported inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    return result.value_or(SecretResult{});
}

} // namespace

TEST(MemorySecretStore, BehavesLikeTheSystemStore)
{
    MemorySecretStore store;
    const QString entry = QLatin1String(SecretStore::accessTokenEntry);
    auto read = [&](auto done) { store.read(entry, nullptr, done); };

    EXPECT_EQ(await(read).status, Status::notFound);
    EXPECT_TRUE(
        await([&](auto done) { store.write(entry, QStringLiteral("tok-1"), nullptr, done); }).ok());
    EXPECT_TRUE(
        await([&](auto done) { store.write(entry, QStringLiteral("tok-2"), nullptr, done); }).ok());
    const SecretResult found = await(read);
    EXPECT_EQ(found.status, Status::ok);
    EXPECT_EQ(found.value, QStringLiteral("tok-2"));
    EXPECT_TRUE(await([&](auto done) { store.remove(entry, nullptr, done); }).ok());
    EXPECT_TRUE(await([&](auto done) { store.remove(entry, nullptr, done); }).ok());
    EXPECT_EQ(await(read).status, Status::notFound);

    // An unavailable store fails every operation and changes nothing.
    store.setFailing(true);
    const SecretResult failed =
        await([&](auto done) { store.write(entry, QStringLiteral("tok-3"), nullptr, done); });
    EXPECT_EQ(failed.status, Status::failed);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(store.entries().isEmpty());
}

TEST(MemorySecretStore, ReportToADestroyedContextIsDropped)
{
    MemorySecretStore store;
    bool reported = false;
    auto *context = new QObject;
    store.write(QStringLiteral("password"), QStringLiteral("pw"), context,
                [&](const SecretResult &) { reported = true; });
    delete context;

    bool after = false;
    store.read(QStringLiteral("password"), nullptr, [&](const SecretResult &) { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 5000));
    EXPECT_FALSE(reported);
    EXPECT_EQ(store.entries().value(QStringLiteral("password")), QStringLiteral("pw"));
}

TEST(SecretStore, ProcessStoreCanBeReplacedForTests)
{
    auto memory = std::make_unique<MemorySecretStore>();
    SecretStore *installed = memory.get();
    SecretStore::install(std::move(memory));
    EXPECT_EQ(&SecretStore::instance(), installed);
    SecretStore::install(nullptr);
    EXPECT_NE(dynamic_cast<KeychainSecretStore *>(&SecretStore::instance()), nullptr);
    EXPECT_TRUE(SecretStore::isSecretEntry(QStringLiteral("refresh_token")));
    EXPECT_FALSE(SecretStore::isSecretEntry(QStringLiteral("account")));
}
