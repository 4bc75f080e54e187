/*
 * Wraps a JSON text in a hybrid-encrypted document: AES enciphers the text under a key made for
 * this call, and RSA enciphers that key so that the holder of the private key can recover it.
 * makeEndpointDocument draws the random bytes, runs both ciphers and nests the Base64 results in
 * two layers of JSON. A helper reports failure as an empty array, and one empty result makes the
 * whole document empty.
 */
#include "endpoint_document.h"

#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

QByteArray aesEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough.
    QByteArray out(plain.size() + 32, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                            &last) != 1)
        return {};
    // For a 20-byte text the update writes 16 bytes and the final call the padded last block of
    // 16, so 32 remain. Even an empty text gives 16 bytes, so an empty result can only mean
    // failure.
    out.truncate(written + last);
    return out;
}

QByteArray rsaEncrypt(const QByteArray &publicKeyPem, const QByteArray &plain)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())), &BIO_free);
    if (!bio)
        return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key)
        return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    // With a null output buffer EVP_PKEY_encrypt only reports the room it needs, 256 bytes for a
    // 2048-bit key; the call below does the work.
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(plain.size())) != 1)
        return {};
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length, in,
                         size_t(plain.size())) != 1)
        return {};
    out.truncate(qsizetype(length));
    return out;
}

} // namespace

QByteArray makeEndpointDocument(const QByteArray &publicKeyPem, const QByteArray &innerJson)
{
    // 16 bytes is both the AES-128 key size and the block size that the CBC IV must match.
    const QByteArray key = randomBytes(16);
    const QByteArray iv = randomBytes(16);
    const QByteArray encryptedData = aesEncrypt(key, iv, innerJson);
    const QByteArray encryptedKey = rsaEncrypt(publicKeyPem, key);
    if (key.isEmpty() || iv.isEmpty() || encryptedData.isEmpty() || encryptedKey.isEmpty())
        return {};
    QJsonObject envelope;
    envelope.insert(QStringLiteral("encrypted_data"),
                    QString::fromLatin1(encryptedData.toBase64()));
    envelope.insert(QStringLiteral("encrypted_key"), QString::fromLatin1(encryptedKey.toBase64()));
    // The IV travels unencrypted, since the receiver needs it to recover the first block.
    envelope.insert(QStringLiteral("iv"), QString::fromLatin1(iv.toBase64()));
    QJsonObject document;
    document.insert(
        QStringLiteral("data"),
        QString::fromLatin1(QJsonDocument(envelope).toJson(QJsonDocument::Compact).toBase64()));
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}
