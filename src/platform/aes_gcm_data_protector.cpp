#include "platform/aes_gcm_data_protector.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>

namespace talv {

namespace {

constexpr std::uint8_t formatVersion = 1;
constexpr size_t keySize = 32;
constexpr size_t nonceSize = 12;
constexpr size_t tagSize = 16;
// Bound to every sealed value, so bytes sealed for another purpose with the same key do not open.
constexpr char context[] = "TALVERO stored secret";

struct CipherContext
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
};

// Holds a copy of the key and wipes it when done.
struct KeyCopy
{
    Bytes bytes;
    ~KeyCopy() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool addAuthenticatedData(EVP_CIPHER_CTX *ctx, bool encrypt)
{
    int length = 0;
    const unsigned char header[] = {formatVersion};
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    return update(ctx, nullptr, &length, header, sizeof header) == 1 &&
           update(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(context),
                  int(sizeof context - 1)) == 1;
}

} // namespace

AesGcmDataProtector::AesGcmDataProtector(std::shared_ptr<ProtectorKeySource> keys)
    : m_keys(std::move(keys))
{
}

std::optional<Bytes> AesGcmDataProtector::protect(const Bytes &clear)
{
    if (!m_keys || clear.size() > size_t(INT_MAX - 64))
        return std::nullopt;
    KeyCopy key{m_keys->key().value_or(Bytes())};
    if (key.bytes.size() != keySize)
        return std::nullopt;

    Bytes out(1 + nonceSize + clear.size() + tagSize);
    out[0] = formatVersion;
    unsigned char *nonce = out.data() + 1;
    unsigned char *cipherText = nonce + nonceSize;
    if (RAND_bytes(nonce, int(nonceSize)) != 1)
        return std::nullopt;

    CipherContext c;
    int length = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
        !addAuthenticatedData(c.ctx, true))
        return std::nullopt;
    if (!clear.empty() &&
        EVP_EncryptUpdate(c.ctx, cipherText, &length, clear.data(), int(clear.size())) != 1)
        return std::nullopt;
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(c.ctx, cipherText + length, &finalLength) != 1 ||
        size_t(length + finalLength) != clear.size() ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(tagSize), cipherText + clear.size()) !=
            1)
        return std::nullopt;
    return out;
}

std::optional<Bytes> AesGcmDataProtector::unprotect(const Bytes &sealed)
{
    if (!m_keys || sealed.size() < 1 + nonceSize + tagSize || sealed[0] != formatVersion ||
        sealed.size() > size_t(INT_MAX))
        return std::nullopt;
    KeyCopy key{m_keys->key().value_or(Bytes())};
    if (key.bytes.size() != keySize)
        return std::nullopt;

    const unsigned char *nonce = sealed.data() + 1;
    const unsigned char *cipherText = nonce + nonceSize;
    const size_t cipherSize = sealed.size() - 1 - nonceSize - tagSize;
    std::array<unsigned char, tagSize> tag{};
    std::copy(cipherText + cipherSize, cipherText + cipherSize + tagSize, tag.begin());

    Bytes clear(cipherSize);
    CipherContext c;
    int length = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
        !addAuthenticatedData(c.ctx, false))
        return std::nullopt;
    if (cipherSize > 0 &&
        EVP_DecryptUpdate(c.ctx, clear.data(), &length, cipherText, int(cipherSize)) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) != 1)
        return std::nullopt;
    int finalLength = 0;
    // The tag check happens here: a changed byte anywhere fails.
    unsigned char spare[16];
    if (EVP_DecryptFinal_ex(c.ctx, cipherSize > 0 ? clear.data() + length : spare, &finalLength) !=
        1) {
        OPENSSL_cleanse(clear.data(), clear.size());
        return std::nullopt;
    }
    return clear;
}

} // namespace talv
