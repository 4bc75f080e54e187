#pragma once

#include "records/json_codec.h"

#include <chrono>

namespace talv {

// A duration is kept in microseconds, written as a whole number of them and shown as
// "hours:minutes:seconds.micros" ("24:00:00.000000" for one day, "-0:00:01.500000").
template <> struct JsonCodec<std::chrono::microseconds>
{
    using Micros = std::chrono::microseconds;

    static JsonValue write(Micros v) { return JsonValue(qint64(v.count())); }
    static Micros read(const QJsonValue &json, unsigned flags)
    {
        return Micros(codec_detail::readWhole(json, flags, std::numeric_limits<qint64>::min(),
                                              std::numeric_limits<qint64>::max()));
    }
    static void text(QString &out, Micros v)
    {
        const qint64 count = v.count();
        // The magnitude as unsigned, so the most negative value needs no negation.
        quint64 rest = count < 0 ? quint64(0) - quint64(count) : quint64(count);
        const quint64 hours = rest / 3600000000ull;
        rest %= 3600000000ull;
        const quint64 minutes = rest / 60000000ull;
        rest %= 60000000ull;
        const quint64 seconds = rest / 1000000ull;
        const quint64 micros = rest % 1000000ull;
        if (count < 0)
            out += QLatin1Char('-');
        out += QString::number(hours) + QLatin1Char(':') +
               QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + QLatin1Char(':') +
               QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0')) + QLatin1Char('.') +
               QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
    }
    static size_t hash(Micros v, size_t seed)
    {
        return hashCombine(seed, ::qHash(qint64(v.count())));
    }
};

} // namespace talv
