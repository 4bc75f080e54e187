#pragma once

#include "records/result.h"

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

namespace talv {

// An RSA private key read from PEM text (PKCS#1 "RSA PRIVATE KEY" or PKCS#8 "PRIVATE KEY").
class RsaPrivateKey final
{
public:
    RsaPrivateKey() = default;
    // Fails when the text holds no RSA private key.
    [[nodiscard]] static Result<RsaPrivateKey> fromPem(const QByteArray &pem);

    [[nodiscard]] bool isNull() const { return !m_key; }
    [[nodiscard]] int bits() const;
    [[nodiscard]] evp_pkey_st *get() const { return m_key.get(); }

private:
    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace talv
