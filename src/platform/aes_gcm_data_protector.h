#pragma once

#include "platform/data_protector.h"
#include "platform/protector_key_source.h"

namespace talv {

// AES-256-GCM under a key from a key source. Sealed form: a format byte, a 12-byte random
// nonce, the cipher text and the 16-byte tag; the format byte is authenticated too.
class AesGcmDataProtector final : public DataProtector
{
public:
    explicit AesGcmDataProtector(std::shared_ptr<ProtectorKeySource> keys);

    [[nodiscard]] std::optional<Bytes> protect(const Bytes &clear) override;
    [[nodiscard]] std::optional<Bytes> unprotect(const Bytes &sealed) override;

private:
    std::shared_ptr<ProtectorKeySource> m_keys;
};

} // namespace talv
