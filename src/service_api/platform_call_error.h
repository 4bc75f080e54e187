#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace talv {

// A call into native code (a platform facility) failed; shown coded VP07.
class PlatformCallError : public std::runtime_error
{
public:
    explicit PlatformCallError(std::optional<QString> message = std::nullopt)
        : std::runtime_error(message.value_or(QString()).toStdString()),
          m_message(std::move(message))
    {
    }
    [[nodiscard]] const std::optional<QString> &message() const { return m_message; }

private:
    std::optional<QString> m_message;
};

} // namespace talv
