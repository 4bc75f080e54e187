#include "service_api/ciphers.h"
#include "service_api/deployment_settings.h"
#include "service_api/support/api_test_support.h"
#include "support/service_peer.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace talv {
namespace {

QByteArray bytes(int count, char seed)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(seed + i * 7));
    return out;
}

QString writeTemp(QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(test::writeFile(path, content));
    return path;
}

// The error text of a result, "none" when it succeeded.
template <class T> std::string errorOf(const Result<T> &result)
{
    return result.ok() ? std::string("none") : result.error().message.toStdString();
}

TEST(AesCbcDecrypt, OpensWhatTheOpensslCommandEnciphers)
{
    if (test::opensslProgram().isEmpty())
        GTEST_SKIP() << "no openssl command";
    const QByteArray iv = bytes(16, 3);
    for (const int keyLength : {16, 24, 32}) {
        const QByteArray key = bytes(keyLength, 11);
        for (const int plainLength : {0, 15, 16, 33}) {
            const QByteArray plain = bytes(plainLength, 'a');
            const auto cipher = test::runOpenssl(
                {QStringLiteral("enc"), QStringLiteral("-aes-%1-cbc").arg(keyLength * 8),
                 QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                 QString::fromLatin1(iv.toHex())},
                plain);
            ASSERT_TRUE(cipher.has_value());
            const Result<QByteArray> opened = aesCbcDecrypt(key, iv, *cipher);
            ASSERT_TRUE(opened.ok()) << keyLength << "/" << plainLength;
            EXPECT_EQ(*opened, plain) << keyLength << "/" << plainLength;
        }
    }
}

TEST(AesCbcDecrypt, RefusesBadKeysAndBadData)
{
    const std::string undecipherable = "AES decryption failed: the data or its padding is invalid";
    EXPECT_EQ(errorOf(aesCbcDecrypt(bytes(20, 1), bytes(16, 2), bytes(16, 3))),
              "AES key must be 128, 192, or 256 bits long");
    EXPECT_EQ(errorOf(aesCbcDecrypt(bytes(16, 1), bytes(8, 2), bytes(16, 3))),
              "AES IV must be 16 bytes long");
    EXPECT_EQ(errorOf(aesCbcDecrypt(bytes(16, 1), bytes(16, 2), bytes(17, 3))), undecipherable);
    EXPECT_EQ(errorOf(aesCbcDecrypt(bytes(16, 1), bytes(16, 2), QByteArray())), undecipherable);
}

TEST(DecryptAssetBytes, ReadsTheIvThenTheCiphertext)
{
    if (test::opensslProgram().isEmpty())
        GTEST_SKIP() << "no openssl command";
    const QByteArray key = "4096123877650019"; // 16 digits, like a deployment's image key
    const QByteArray iv = bytes(16, 40);
    const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n", 8) + bytes(300, 9);
    const auto cipher = test::runOpenssl({QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"),
                                          QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                                          QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                                         image);
    ASSERT_TRUE(cipher.has_value());
    const Result<QByteArray> opened = decryptAssetBytes(QByteArray(iv + *cipher), key);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, image);

    // The deployment's key comes from its settings.
    const DeploymentSettings saved = deploymentSettings();
    deploymentSettings().imageKey = key;
    const Result<QByteArray> underDeploymentKey = decryptAssetBytes(QByteArray(iv + *cipher));
    deploymentSettings() = saved;
    ASSERT_TRUE(underDeploymentKey.ok());
    EXPECT_EQ(*underDeploymentKey, image);

    EXPECT_EQ(errorOf(decryptAssetBytes(bytes(15, 1), key)), "加密数据无效，长度不足");
    // Exactly the IV passes the length test and fails in the decryption.
    EXPECT_EQ(errorOf(decryptAssetBytes(bytes(16, 1), key)),
              "AES decryption failed: the data or its padding is invalid");
    EXPECT_EQ(errorOf(decryptAssetBytes(QByteArray(iv + *cipher), "123")),
              "密钥长度必须是 16, 24 或 32 个字符");
}

TEST(RsaDecrypt, OpensWhatTheOpensslCommandWrapsAndNothingUnderAnotherKey)
{
    if (test::opensslProgram().isEmpty())
        GTEST_SKIP() << "no openssl command";
    QTemporaryDir dir;
    const test::RsaKeyPair pair = test::makeRsaKeyPair();
    const test::RsaKeyPair other = test::makeRsaKeyPair();
    ASSERT_TRUE(pair.privatePem.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    const QString publicFile = writeTemp(dir, QStringLiteral("public.pem"), pair.publicPem);
    const QByteArray aesKey = bytes(16, 77);
    const auto wrapped =
        test::runOpenssl({QStringLiteral("pkeyutl"), QStringLiteral("-encrypt"),
                          QStringLiteral("-pubin"), QStringLiteral("-inkey"), publicFile,
                          QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:pkcs1")},
                         aesKey);
    ASSERT_TRUE(wrapped.has_value());
    const Result<RsaPrivateKey> key = RsaPrivateKey::fromPem(pair.privatePem);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key->bits(), 2048);
    const Result<QByteArray> unwrappedByKey = rsaDecrypt(*key, *wrapped);
    ASSERT_TRUE(unwrappedByKey.ok());
    EXPECT_EQ(*unwrappedByKey, aesKey);

    // Under the wrong key the unwrap fails, or yields bytes that are no AES key of this message.
    const Result<RsaPrivateKey> wrong = RsaPrivateKey::fromPem(other.privatePem);
    ASSERT_TRUE(wrong.ok());
    const Result<QByteArray> unwrapped = rsaDecrypt(*wrong, *wrapped);
    EXPECT_TRUE(!unwrapped.ok() || *unwrapped != aesKey);
    EXPECT_EQ(errorOf(rsaDecrypt(RsaPrivateKey(), *wrapped)), "no RSA key");

    EXPECT_EQ(errorOf(RsaPrivateKey::fromPem(
                  "-----BEGIN RSA PRIVATE KEY-----\nnot a key\n-----END RSA PRIVATE KEY-----\n")),
              "the text holds no private key");
    EXPECT_EQ(errorOf(RsaPrivateKey::fromPem(pair.publicPem)), "the text holds no private key");
}

class EndpointDocumentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        peer = new test::ServicePeer;
        pair = new test::RsaKeyPair(test::makeRsaKeyPair());
    }
    static void TearDownTestSuite()
    {
        delete peer;
        delete pair;
    }
    static QString documentData(const QJsonObject &fields)
    {
        QJsonObject request = fields;
        if (!request.contains(QStringLiteral("public_key")))
            request.insert(QStringLiteral("public_key"), QString::fromLatin1(pair->publicPem));
        const QJsonObject answer = peer->control(QStringLiteral("document"), request);
        const QJsonObject document =
            QJsonDocument::fromJson(answer.value(QStringLiteral("document")).toString().toUtf8())
                .object();
        return document.value(QStringLiteral("data")).toString();
    }

    static inline test::ServicePeer *peer = nullptr;
    static inline test::RsaKeyPair *pair = nullptr;
};

TEST_F(EndpointDocumentTest, OpensTheDocumentOfThePeer)
{
    ASSERT_TRUE(peer->isRunning());
    const QString data = documentData(
        {{"primary", "https://p.example/api/v1"}, {"secondary", "https://s.example/api/v1"}});
    ASSERT_FALSE(data.isEmpty());
    const auto inner = decryptEndpointDocument(data, *RsaPrivateKey::fromPem(pair->privatePem));
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->value(QStringLiteral("ret")).toInteger(), 1);
    const JsonValue urls = inner->value(QStringLiteral("data")).value(QStringLiteral("proxy_urls"));
    EXPECT_EQ(urls.value(QStringLiteral("primary")).toString(),
              QStringLiteral("https://p.example/api/v1"));
    EXPECT_EQ(urls.value(QStringLiteral("secondary")).toString(),
              QStringLiteral("https://s.example/api/v1"));
}

TEST_F(EndpointDocumentTest, OpensADocumentBuiltWithTheOpensslCommandAlone)
{
    if (test::opensslProgram().isEmpty())
        GTEST_SKIP() << "no openssl command";
    QTemporaryDir dir;
    const QString publicFile = writeTemp(dir, QStringLiteral("public.pem"), pair->publicPem);
    const QByteArray aesKey = bytes(16, 90);
    const QByteArray iv = bytes(16, 5);
    const QByteArray inner =
        R"({"ret":1,"data":{"proxy_urls":{"primary":"https://a.example","secondary":"https://b.example"}}})";
    const auto data = test::runOpenssl({QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"),
                                        QStringLiteral("-K"), QString::fromLatin1(aesKey.toHex()),
                                        QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                                       inner);
    const auto key =
        test::runOpenssl({QStringLiteral("pkeyutl"), QStringLiteral("-encrypt"),
                          QStringLiteral("-pubin"), QStringLiteral("-inkey"), publicFile,
                          QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:pkcs1")},
                         aesKey);
    ASSERT_TRUE(data && key);
    const QByteArray envelope = R"({"encrypted_data":")" + data->toBase64() +
                                R"(","encrypted_key":")" + key->toBase64() + R"(","iv":")" +
                                iv.toBase64() + R"("})";
    const auto opened = decryptEndpointDocument(QString::fromLatin1(envelope.toBase64()),
                                                *RsaPrivateKey::fromPem(pair->privatePem));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, *JsonValue::parse(inner));
}

TEST_F(EndpointDocumentTest, AnythingThatDoesNotOpenGivesNothing)
{
    const RsaPrivateKey key = *RsaPrivateKey::fromPem(pair->privatePem);
    const test::RsaKeyPair other = test::makeRsaKeyPair();
    const QString good =
        documentData({{"primary", "https://p.example"}, {"secondary", "https://s.example"}});
    const QString otherKey = documentData({{"primary", "https://p.example"},
                                           {"secondary", "https://s.example"},
                                           {"public_key", QString::fromLatin1(other.publicPem)}});
    const QString list = documentData({{"inner", "[1,2]"}});
    const QString notJson = documentData({{"inner", "hello"}});
    const QString missingIv = QString::fromLatin1(
        QByteArray(R"({"encrypted_data":"AAAA","encrypted_key":"AAAA"})").toBase64());

    struct Case
    {
        const char *what;
        QString data;
    } cases[] = {
        {"other RSA key", otherKey},
        {"not Base64", QStringLiteral("%%%")},
        {"envelope no JSON", QString::fromLatin1(QByteArray("nope").toBase64())},
        {"no iv", missingIv},
        {"inner is a list", list},
        {"inner is no JSON", notJson},
        {"cut short", good.left(good.size() / 2)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(decryptEndpointDocument(c.data, key).has_value()) << c.what;
    EXPECT_TRUE(decryptEndpointDocument(good, key).has_value());
}

} // namespace
} // namespace talv
