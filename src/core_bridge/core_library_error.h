#pragma once

#include <QString>

#include <stdexcept>

namespace talv {

// A call into the core library that could not be made or whose result could not be read: the
// library did not open, lacks the function, or returned no text or a text that is not UTF-8.
class CoreLibraryError final : public std::runtime_error
{
public:
    explicit CoreLibraryError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace talv
