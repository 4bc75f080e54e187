#pragma once

#include "platform/system_proxy_backend.h"

#include <memory>
#include <vector>

namespace talv {

// Several proxy settings of one system switched together: a main one, which the answers stand
// for, and further ones that programs of other desktops read, switched where they can be. A
// further setting that cannot be read is left as it is and out of the saved text; one that
// refuses a change is only logged.
class CombinedSystemProxy final : public SystemProxyBackend
{
public:
    CombinedSystemProxy(std::unique_ptr<SystemProxyBackend> main,
                        std::vector<std::unique_ptr<SystemProxyBackend>> further);

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::optional<std::string> save() override;
    [[nodiscard]] bool apply(std::uint16_t port, const std::vector<std::string> &bypass) override;
    // The main setting's answer.
    [[nodiscard]] std::optional<bool> pointsAt(std::uint16_t port) override;
    // Puts back each setting the saved text holds; false when one of them refused (the others
    // are back), the main one is missing from the text or the text names a setting that this
    // combination does not hold.
    [[nodiscard]] bool restore(const std::string &saved) override;

private:
    // The main backend first.
    std::vector<std::unique_ptr<SystemProxyBackend>> m_backends;
};

} // namespace talv
