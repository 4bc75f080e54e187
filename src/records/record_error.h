#pragma once

#include <QString>

#include <stdexcept>

namespace talv {

// Failure of a JSON reader. The message is the text callers may show or compare; `path` tells
// where in the input the reader gave up (for logs only).
class RecordError final : public std::runtime_error
{
public:
    enum class Kind {
        InvalidArgument, // an enum text that names no value, or a missing enum value
        MissingKey,      // a required key is absent or null
        WrongType,       // a value of another JSON kind than the field's
        OutOfRange,      // a number that does not fit the field
        Format,          // malformed text (JSON, date and time)
    };

    RecordError(Kind kind, const QString &message, const QString &path = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_path(path)
    {
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const QString &path() const { return m_path; }

    // The same error with `segment` put in front of its path.
    [[nodiscard]] RecordError within(const QString &segment) const
    {
        return RecordError(m_kind, m_message,
                           m_path.isEmpty() ? segment : segment + QLatin1Char('.') + m_path);
    }

private:
    Kind m_kind;
    QString m_message;
    QString m_path;
};

} // namespace talv
