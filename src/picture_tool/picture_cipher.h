#pragma once

#include <QByteArray>

namespace talv {

// The enciphered picture layout: 16 random bytes of IV followed by the AES-CBC ciphertext
// (PKCS#7 padding) of the picture file; the key's length (16, 24 or 32) picks the AES variant.
class PictureCipher final
{
public:
    [[nodiscard]] static bool keyLengthFits(const QByteArray &key);
    // Empty when the key does not fit or the cipher fails.
    [[nodiscard]] static QByteArray encipher(const QByteArray &plain, const QByteArray &key);
};

} // namespace talv
