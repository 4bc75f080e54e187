#include "base/app_path.h"
#include "base/preferences_store.h"
#include "records/clash_config.h"
#include "records/config.h"

#include "support/test_services.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;

namespace {

QStringList &captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured().append(message);
}

class PreferencesStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        services = std::make_unique<test::FreshServices>(dir.path());
        captured().clear();
        previousHandler = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        services.reset();
    }

    // A fresh process store over a file holding `key` = `text`.
    PreferencesStore &storeWith(const char *key, const QString &text)
    {
        QJsonObject object;
        object.insert(QLatin1String(key), text);
        EXPECT_TRUE(test::writeFile(AppPath::preferencesFile(), QJsonDocument(object).toJson()));
        PreferencesStore::resetForTesting();
        return PreferencesStore::instance();
    }

    QTemporaryDir dir;
    std::unique_ptr<test::FreshServices> services;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(PreferencesStoreTest, ClashConfigIsReadWhenStoredAndNoneOtherwise)
{
    EXPECT_EQ(PreferencesStore::instance().loadClashConfig(), nullptr); // no file at all

    ClashConfig stored;
    stored.setMixedPort(7899);
    stored.setMode(Mode::global);
    const auto loaded =
        storeWith(PreferencesStore::clashConfigKey, QString::fromUtf8(stored.toJson().toJsonText()))
            .loadClashConfig();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mixedPort(), 7899);
    EXPECT_EQ(loaded->mode(), Mode::global);
    EXPECT_EQ(loaded->toText(), stored.toText());

    // Texts that are no configuration read as none, so start-up goes on with the defaults.
    for (const QString &text :
         {QStringLiteral("not json"), QStringLiteral("[1, 2]"),
          QStringLiteral(R"({"mode": "sideways"})"), QStringLiteral(R"({"mixed-port": "many"})")}) {
        EXPECT_EQ(storeWith(PreferencesStore::clashConfigKey, text).loadClashConfig(), nullptr)
            << text.toStdString();
    }
}

TEST_F(PreferencesStoreTest, UnloadableStoreReadsNothing)
{
    ASSERT_TRUE(test::writeFile(AppPath::preferencesFile(), "{broken"));
    PreferencesStore &store = PreferencesStore::instance();
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(store.loadClashConfig(), nullptr);
    EXPECT_EQ(store.loadConfig(), nullptr);
}

TEST_F(PreferencesStoreTest, ConfigIsReadAndItsPrintedFormCarriesNoSecret)
{
    Config stored;
    stored.setProfiles(
        {Profile::fromUrl(QStringLiteral("https://sub.example/link?token=tok-123"))});
    QJsonObject object = QJsonDocument::fromJson(stored.toJson().toJsonText()).object();
    object.insert(QStringLiteral("dav"),
                  QJsonObject{{QStringLiteral("uri"), QStringLiteral("https://dav.example")},
                              {QStringLiteral("user"), QStringLiteral("me")},
                              {QStringLiteral("password"), QStringLiteral("P4ss-clear")}});
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson());

    const auto loaded = storeWith(PreferencesStore::configKey, text).loadConfig();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->profiles().size(), 1);
    EXPECT_EQ(loaded->profiles().first().url,
              QStringLiteral("https://sub.example/link?token=tok-123"));

    const QString log = captured().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("configString----------------"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("configMap----------------")));
    EXPECT_TRUE(log.contains(QStringLiteral("https://dav.example")));
    EXPECT_FALSE(log.contains(QStringLiteral("tok-123"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("P4ss-clear"))) << log.toStdString();

    // An unreadable text is not printed at all: it may hold an address in clear.
    captured().clear();
    EXPECT_EQ(storeWith(PreferencesStore::configKey,
                        QStringLiteral("{\"profiles\": [\"https://x/tok-9\""))
                  .loadConfig(),
              nullptr);
    EXPECT_FALSE(captured().join(QLatin1Char('\n')).contains(QStringLiteral("tok-9")));

    captured().clear();
    EXPECT_EQ(PreferencesStore::instance().loadClashConfig(), nullptr);
    PreferencesStore::resetForTesting();
    ASSERT_TRUE(QFile::remove(AppPath::preferencesFile()));
    EXPECT_EQ(PreferencesStore::instance().loadConfig(), nullptr);
    EXPECT_TRUE(captured().contains(QStringLiteral("configString----------------null")));
}
