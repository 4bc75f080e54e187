/*
 * Converts between text, QDateTime and a count of microseconds since the epoch paired with a UTC
 * flag. The parser and the factories end in fromMicroseconds, while both text forms go through
 * format. Moments before 1970 have negative counts, which is why splitting off the milliseconds
 * rounds down instead of toward zero.
 */
#include "records/date_time.h"

#include "records/hash_util.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace talv {

namespace {

// C++ division cuts toward zero, so a quotient with a remainder and operands of unlike sign is
// lowered by one: -1500 by 1000 gives -1, then -2.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

DateTime DateTime::fromMicroseconds(qint64 microsecondsSinceEpoch, bool utc)
{
    DateTime value;
    value.m_microseconds = microsecondsSinceEpoch;
    value.m_utc = utc;
    return value;
}

DateTime DateTime::nowLocal()
{
    return fromMicroseconds(QDateTime::currentMSecsSinceEpoch() * 1000, false);
}

DateTime DateTime::nowUtc()
{
    return fromMicroseconds(QDateTime::currentMSecsSinceEpoch() * 1000, true);
}

DateTime DateTime::fromQDateTime(const QDateTime &value)
{
    // A value with a fixed offset or a named zone keeps its moment but becomes a local one.
    return fromMicroseconds(value.toMSecsSinceEpoch() * 1000, value.timeSpec() == Qt::UTC);
}

std::optional<DateTime> DateTime::parseIso(const QString &text)
{
    // Group 8 is the whole zone mark, 9 to 11 its sign, hours and minutes. It sits inside the
    // optional time part, so a date alone cannot carry a zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Parts that the text lacks are empty captures and convert to 0, which makes a date alone
    // midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Brings the fraction to exactly six digits: "5" becomes 500000, and "1234567" is cut to
    // 123456, not rounded.
    QString fraction = m.captured(7).left(6);
    while (fraction.size() < 6)
        fraction += QLatin1Char('0');
    const qint64 fractionMicros = fraction.toLongLong();
    const QTime time(hour, minute, second);
    const bool utc = m.capturedLength(8) > 0;
    qint64 msecs = 0;
    if (utc) {
        msecs = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
        if (m.capturedLength(9) > 0) {
            const qint64 offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60000LL;
            // A zone ahead of UTC has the earlier moment: 08:30+02:00 takes off 7200000 ms and
            // gives 06:30 UTC.
            msecs += m.captured(9) == QLatin1String("+") ? -offset : offset;
        }
    } else {
        // Without a zone mark the system's time zone decides, so the same text can name different
        // moments on two machines.
        msecs = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    }
    // Dates whose microseconds no 64-bit count can hold (beyond about ±292,000 years) fail.
    qint64 micros = 0;
    if (__builtin_mul_overflow(msecs, qint64(1000), &micros) ||
        __builtin_add_overflow(micros, fractionMicros, &micros))
        return std::nullopt;
    return fromMicroseconds(micros, utc);
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_microseconds, 1000);
}

QDateTime DateTime::toQDateTime() const
{
    const qint64 ms = millisecondsSinceEpoch();
    return m_utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QString DateTime::format(QChar separator) const
{
    const QDateTime moment = toQDateTime();
    // What the milliseconds leave over, from 0 to 999 even before 1970: -1500 is -2 ms plus 500,
    // shown in UTC as 23:59:59.998500.
    const qint64 micros = m_microseconds - floorDiv(m_microseconds, 1000) * 1000;
    QString text = moment.toString(QStringLiteral("yyyy-MM-dd")) + separator +
                   moment.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    if (m_utc)
        text += QLatin1Char('Z');
    return text;
}

QString DateTime::toIso8601() const
{
    return format(QLatin1Char('T'));
}

QString DateTime::toDisplayText() const
{
    return format(QLatin1Char(' '));
}

size_t qHash(const DateTime &value, size_t seed)
{
    // Equality tells a UTC from a local value of the same moment, so the kind is mixed in as well.
    return hashCombine(hashCombine(seed, ::qHash(value.microsecondsSinceEpoch())),
                       value.isUtc() ? 1u : 2u);
}

} // namespace talv
