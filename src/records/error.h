#pragma once

#include <QString>

namespace talv {

// Why an operation failed: the code the user sees in brackets (empty when there is none) and the
// message.
struct Error final
{
    QString code;
    QString message;

    // An error with a message and no code.
    [[nodiscard]] static Error withMessage(QString message) { return {{}, std::move(message)}; }

    // "message [CODE]"; "[CODE]" without a message; the message alone without a code. With a code,
    // both parts are trimmed first.
    [[nodiscard]] QString text() const;

    friend bool operator==(const Error &, const Error &) = default;
};

} // namespace talv
