#pragma once

#include "records/json_value.h"
#include "service_api/rsa_private_key.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talv {

// AES-CBC decryption with PKCS#7 padding removed. The key must be 16, 24 or 32 bytes
// (std::invalid_argument "AES key must be 128, 192, or 256 bits long"), the IV 16 bytes; a
// ciphertext that does not decrypt throws std::runtime_error.
// Loads the cipher library's configuration and fetches the ciphers the client uses, which the
// first deciphering would otherwise wait for. Safe on any thread and at any time; start-up calls
// it on a worker while the toolkit starts.
void prepareCiphers();

QByteArray aesCbcDecrypt(const QByteArray &key, QByteArrayView iv, QByteArrayView ciphertext);

// RSA decryption with PKCS#1 v1.5 padding; throws std::runtime_error when it fails.
QByteArray rsaDecrypt(const RsaPrivateKey &key, const QByteArray &ciphertext);

// The RSA key of the deployment (the PEM file named by the settings); throws
// std::invalid_argument when there is none or it cannot be read.
RsaPrivateKey loadDeploymentRsaKey();

// Opens the remote endpoint document's "data": Base64 of a JSON envelope with "encrypted_data"
// (AES-CBC ciphertext), "encrypted_key" (the AES key under RSA PKCS#1 v1.5) and "iv", each
// Base64. Returns the inner JSON object, or none when any step fails.
std::optional<JsonValue> decryptEndpointDocument(const QString &data, const RsaPrivateKey &key);

// An enciphered asset: 16 bytes of IV followed by AES-CBC ciphertext (PKCS#7) under `key`.
// Throws std::invalid_argument "密钥长度必须是 16, 24 或 32 个字符" for a key of another length and
// "加密数据无效，长度不足" for fewer than 16 bytes; std::runtime_error when it does not decrypt.
QByteArray decryptAssetBytes(QByteArrayView bytes, const QByteArray &key);
// The same under the deployment's image key.
QByteArray decryptAssetBytes(QByteArrayView bytes);

} // namespace talv
