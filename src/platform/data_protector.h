#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace talv {

using Bytes = std::vector<std::uint8_t>;

// Seals small secrets for storage so that only the current user on this machine can open them
// again. Sealed bytes carry their own integrity check: tampered or foreign input fails to open.
class DataProtector
{
public:
    virtual ~DataProtector() = default;

    // nullopt when the protection facility is unavailable.
    [[nodiscard]] virtual std::optional<Bytes> protect(const Bytes &clear) = 0;
    // nullopt when `sealed` was not made by this protector for this user, or was changed.
    [[nodiscard]] virtual std::optional<Bytes> unprotect(const Bytes &sealed) = 0;

    // The protector of this system: the Windows data protection API on Windows, elsewhere
    // authenticated encryption with a key kept in the user's credential store.
    static std::shared_ptr<DataProtector> forCurrentUser();
};

// Makes `protector` the one that stored records use for their secrets (the WebDAV password);
// nullptr removes it.
void installDataProtector(std::shared_ptr<DataProtector> protector);

} // namespace talv
