#include "service_api/rsa_private_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace talv {

Result<RsaPrivateKey> RsaPrivateKey::fromPem(const QByteArray &pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    if (!bio)
        return failed(QStringLiteral("cannot read the key text"));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char *>(""));
    if (!key)
        return failed(QStringLiteral("the text holds no private key"));
    RsaPrivateKey result;
    result.m_key.reset(key, &EVP_PKEY_free);
    if (!EVP_PKEY_is_a(key, "RSA"))
        return failed(QStringLiteral("the private key is no RSA key"));
    return result;
}

int RsaPrivateKey::bits() const
{
    return m_key ? EVP_PKEY_get_bits(m_key.get()) : 0;
}

} // namespace talv
