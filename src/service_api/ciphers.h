#pragma once

#include "records/json_value.h"
#include "records/result.h"
#include "service_api/rsa_private_key.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talv {

// Loads the cipher library's configuration and fetches the ciphers the client uses, which the
// first deciphering would otherwise wait for. Safe on any thread and at any time; start-up calls
// it on a worker while the toolkit starts.
void prepareCiphers();

// AES-CBC decryption with PKCS#7 padding removed. The key must be 16, 24 or 32 bytes
// ("AES key must be 128, 192, or 256 bits long"), the IV 16 bytes ("AES IV must be 16 bytes
// long"); a ciphertext that does not decrypt fails too.
[[nodiscard]] Result<QByteArray> aesCbcDecrypt(const QByteArray &key, QByteArrayView iv,
                                               QByteArrayView ciphertext);

// RSA decryption with PKCS#1 v1.5 padding.
[[nodiscard]] Result<QByteArray> rsaDecrypt(const RsaPrivateKey &key, const QByteArray &ciphertext);

// Opens the remote endpoint document's "data": Base64 of a JSON envelope with "encrypted_data"
// (AES-CBC ciphertext), "encrypted_key" (the AES key under RSA PKCS#1 v1.5) and "iv", each
// Base64. Returns the inner JSON object, or none when any step fails.
std::optional<JsonValue> decryptEndpointDocument(const QString &data, const RsaPrivateKey &key);

// An enciphered asset: 16 bytes of IV followed by AES-CBC ciphertext (PKCS#7) under `key`.
// Fails with "密钥长度必须是 16, 24 或 32 个字符" for a key of another length, with
// "加密数据无效，长度不足" for fewer than 16 bytes, and when it does not decrypt.
[[nodiscard]] Result<QByteArray> decryptAssetBytes(QByteArrayView bytes, const QByteArray &key);
// The same under the deployment's image key.
[[nodiscard]] Result<QByteArray> decryptAssetBytes(QByteArrayView bytes);

} // namespace talv
