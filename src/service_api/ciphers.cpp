#include "service_api/ciphers.h"

#include "service_api/deployment_settings.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace talv {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

std::optional<QByteArray> fromBase64(const QByteArray &text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// AES-CBC for a key of that many bytes, fetched from the provider once: a fetch for every call
// costs more than deciphering a small picture. The fetched ciphers stay for the whole process
// (the library frees its providers at exit). Falls back to the built-in table when a fetch fails.
const EVP_CIPHER *aesCbc(qsizetype keySize)
{
    static EVP_CIPHER *const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER *const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    static EVP_CIPHER *const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    switch (keySize) {
    case 16:
        return aes128 ? aes128 : EVP_aes_128_cbc();
    case 24:
        return aes192 ? aes192 : EVP_aes_192_cbc();
    case 32:
        return aes256 ? aes256 : EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

std::optional<QByteArray> base64Member(const JsonValue &object, const char *key)
{
    const JsonValue value = object.value(QString::fromLatin1(key));
    if (!value.isString())
        return std::nullopt;
    return fromBase64(value.toString().toLatin1());
}

} // namespace

void prepareCiphers()
{
    (void)aesCbc(16);
}

Result<QByteArray> aesCbcDecrypt(const QByteArray &key, QByteArrayView iv,
                                 QByteArrayView ciphertext)
{
    const EVP_CIPHER *cipher = aesCbc(key.size());
    if (!cipher)
        return failed(QStringLiteral("AES key must be 128, 192, or 256 bits long"));
    if (iv.size() != 16)
        return failed(QStringLiteral("AES IV must be 16 bytes long"));
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_DecryptInit_ex(context.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1)
        return failed(QStringLiteral("AES set-up failed"));
    QByteArray plain(ciphertext.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(ciphertext.constData()),
                          int(ciphertext.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(),
                            reinterpret_cast<unsigned char *>(plain.data()) + written, &last) != 1)
        return failed(QStringLiteral("AES decryption failed: the data or its padding is invalid"));
    plain.truncate(written + last);
    return plain;
}

Result<QByteArray> rsaDecrypt(const RsaPrivateKey &key, const QByteArray &ciphertext)
{
    if (key.isNull())
        return failed(QStringLiteral("no RSA key"));
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return failed(QStringLiteral("RSA set-up failed"));
    const auto *in = reinterpret_cast<const unsigned char *>(ciphertext.constData());
    size_t length = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, size_t(ciphertext.size())) != 1)
        return failed(QStringLiteral("RSA decryption failed"));
    QByteArray plain(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &length,
                         in, size_t(ciphertext.size())) != 1)
        return failed(QStringLiteral("RSA decryption failed"));
    plain.truncate(qsizetype(length));
    return plain;
}

std::optional<JsonValue> decryptEndpointDocument(const QString &data, const RsaPrivateKey &key)
{
    const auto envelopeBytes = fromBase64(data.toLatin1());
    if (!envelopeBytes)
        return std::nullopt;
    // The envelope is read one character per byte.
    const auto envelope = JsonValue::parse(QString::fromLatin1(*envelopeBytes).toUtf8());
    if (!envelope || !envelope->isObject())
        return std::nullopt;
    const auto encryptedData = base64Member(*envelope, "encrypted_data");
    const auto encryptedKey = base64Member(*envelope, "encrypted_key");
    const auto iv = base64Member(*envelope, "iv");
    if (!encryptedData || !encryptedKey || !iv)
        return std::nullopt;
    const Result<QByteArray> aesKey = rsaDecrypt(key, *encryptedKey);
    if (!aesKey)
        return std::nullopt;
    const Result<QByteArray> plain = aesCbcDecrypt(*aesKey, *iv, *encryptedData);
    if (!plain)
        return std::nullopt;
    // Malformed UTF-8 becomes replacement characters.
    const auto inner = JsonValue::parse(QString::fromUtf8(*plain).toUtf8());
    if (!inner || !inner->isObject())
        return std::nullopt;
    return inner;
}

Result<QByteArray> decryptAssetBytes(QByteArrayView bytes, const QByteArray &key)
{
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return failed(QStringLiteral("密钥长度必须是 16, 24 或 32 个字符"));
    if (bytes.size() < 16)
        return failed(QStringLiteral("加密数据无效，长度不足"));
    return aesCbcDecrypt(key, bytes.first(16), bytes.sliced(16));
}

Result<QByteArray> decryptAssetBytes(QByteArrayView bytes)
{
    return decryptAssetBytes(bytes, deploymentSettings().readImageKey());
}

} // namespace talv
