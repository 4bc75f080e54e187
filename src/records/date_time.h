#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace talv {

// A moment with microsecond precision that remembers whether it is a UTC or a local time.
// Two values are equal when they name the same moment and are of the same kind.
class DateTime final
{
public:
    DateTime() = default;
    static DateTime fromMicroseconds(qint64 microsecondsSinceEpoch, bool utc);
    static DateTime nowLocal();
    static DateTime nowUtc();
    static DateTime fromQDateTime(const QDateTime &value);
    // ISO-8601: "2024-05-01T08:30:00", optional fraction (up to microseconds), optional "Z" or
    // offset (either makes a UTC value); a blank may stand for "T"; a date alone is midnight.
    static std::optional<DateTime> parseIso(const QString &text);

    [[nodiscard]] qint64 microsecondsSinceEpoch() const { return m_microseconds; }
    [[nodiscard]] qint64 millisecondsSinceEpoch() const;
    [[nodiscard]] bool isUtc() const { return m_utc; }
    [[nodiscard]] QDateTime toQDateTime() const;
    [[nodiscard]] DateTime toUtc() const { return fromMicroseconds(m_microseconds, true); }
    [[nodiscard]] DateTime toLocal() const { return fromMicroseconds(m_microseconds, false); }

    // "2024-05-01T08:30:00.000" with microseconds when they are not zero, and "Z" for UTC.
    [[nodiscard]] QString toIso8601() const;
    // The same with a blank in place of "T".
    [[nodiscard]] QString toDisplayText() const;

    friend bool operator==(const DateTime &, const DateTime &) = default;

private:
    QString format(QChar separator) const;
    qint64 m_microseconds = 0;
    bool m_utc = true;
};

size_t qHash(const DateTime &value, size_t seed = 0);

} // namespace talv
