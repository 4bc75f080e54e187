#pragma once

#include "platform/data_protector.h"

namespace talv {

// The Windows data protection API in the current user's scope: only this user's logon on this
// machine can open what it sealed.
class DpapiDataProtector final : public DataProtector
{
public:
    [[nodiscard]] std::optional<Bytes> protect(const Bytes &clear) override;
    [[nodiscard]] std::optional<Bytes> unprotect(const Bytes &sealed) override;
};

} // namespace talv
