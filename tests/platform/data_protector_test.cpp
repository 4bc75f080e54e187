#include "platform/aes_gcm_data_protector.h"
#include "platform/data_protector.h"
#include "records/config.h"

#include "support/memory_key_source.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace talv;

namespace {

Bytes bytes(const char *text)
{
    return Bytes(text, text + std::strlen(text));
}

// Collects the warnings and debug lines written while it lives.
class LogCapture final
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_lines << message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(AesGcmDataProtector, RoundTripsAndRejectsAnyChange)
{
    auto keys = std::make_shared<test::MemoryKeySource>(1);
    AesGcmDataProtector protector(keys);
    for (const Bytes &clear : {Bytes(), bytes("x"), bytes("pä ss wörd"), Bytes(5000, 0xab)}) {
        const std::optional<Bytes> sealed = protector.protect(clear);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), 1 + 12 + clear.size() + 16);
        EXPECT_EQ(protector.unprotect(*sealed), clear);
    }

    const Bytes clear = bytes("hunter2");
    const Bytes sealed = *protector.protect(clear);
    EXPECT_NE(*protector.protect(clear), sealed); // a fresh nonce each time
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), clear.begin(), clear.end()), sealed.end());

    // Every single changed byte (format, nonce, cipher text, tag) fails the check.
    for (size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 0x01;
        EXPECT_FALSE(protector.unprotect(changed)) << "byte " << i;
    }
    EXPECT_FALSE(protector.unprotect(Bytes(sealed.begin(), sealed.end() - 1)));
    EXPECT_FALSE(protector.unprotect(Bytes()));
    EXPECT_FALSE(protector.unprotect(bytes("hunter2")));

    AesGcmDataProtector otherUser(std::make_shared<test::MemoryKeySource>(2));
    EXPECT_FALSE(otherUser.unprotect(sealed));
}

TEST(AesGcmDataProtector, NoKeyNoSealing)
{
    auto keys = std::make_shared<test::MemoryKeySource>(1);
    AesGcmDataProtector protector(keys);
    const Bytes sealed = *protector.protect(bytes("hunter2"));
    keys->available = false;
    EXPECT_FALSE(protector.protect(bytes("hunter2")));
    EXPECT_FALSE(protector.unprotect(sealed));
    keys->available = true;
    EXPECT_EQ(protector.unprotect(sealed), bytes("hunter2"));
}

TEST(StoredDavPassword, SealedWithTheUsersKey)
{
    installDataProtector(
        std::make_shared<AesGcmDataProtector>(std::make_shared<test::MemoryKeySource>(1)));
    Config config;
    config.setDav(DAV{QStringLiteral("https://dav.test/"), QStringLiteral("me"),
                      QStringLiteral("hunter2"), QStringLiteral("backup.zip")});
    const QByteArray stored = config.toJson().toJsonText();
    EXPECT_FALSE(stored.contains("hunter2"));
    const QJsonObject json = QJsonDocument::fromJson(stored).object();
    EXPECT_TRUE(
        json.value(QStringLiteral("dav")).toObject().value(QStringLiteral("password")).isString());

    const auto back = Config::fromJson(json);
    EXPECT_EQ(back->dav(), config.dav());

    // The same file read by another user (another key): no WebDAV target, one log line that
    // carries neither the password nor its sealed text.
    installDataProtector(
        std::make_shared<AesGcmDataProtector>(std::make_shared<test::MemoryKeySource>(9)));
    const LogCapture log;
    const auto foreign = Config::fromJson(json);
    EXPECT_FALSE(foreign->dav().has_value());
    EXPECT_TRUE(log.all().contains(QStringLiteral("[DAV]")));
    EXPECT_FALSE(log.all().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(log.all().contains(
        json.value(QStringLiteral("dav")).toObject().value(QStringLiteral("password")).toString()));

    installDataProtector(nullptr);
    EXPECT_FALSE(Config::fromJson(json)->dav().has_value());
}
