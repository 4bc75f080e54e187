#include "picture_tool/picture_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace talv {

bool PictureCipher::keyLengthFits(const QByteArray &key)
{
    return key.size() == 16 || key.size() == 24 || key.size() == 32;
}

QByteArray PictureCipher::encipher(const QByteArray &plain, const QByteArray &key)
{
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (!cipher)
        return {};
    constexpr int ivLength = 16;
    QByteArray out(ivLength + plain.size() + ivLength, Qt::Uninitialized);
    auto *iv = reinterpret_cast<unsigned char *>(out.data());
    if (RAND_bytes(iv, ivLength) != 1)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    int written = 0;
    int last = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1 ||
        EVP_EncryptUpdate(context.get(), iv + ivLength, &written,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), iv + ivLength + written, &last) != 1)
        return {};
    out.truncate(ivLength + written + last);
    return out;
}

} // namespace talv
