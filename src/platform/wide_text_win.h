#pragma once

// UTF-8 <-> UTF-16 for the Windows calls of the platform layer.

#include <optional>
#include <string>

namespace talv {

// Nothing when `text` is not valid UTF-8.
[[nodiscard]] std::optional<std::wstring> widenUtf8(const std::string &text);
[[nodiscard]] std::string narrowUtf8(const std::wstring &text);

} // namespace talv
