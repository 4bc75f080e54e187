#include "records/log.h"

#include <atomic>

namespace talv {

quint64 Log::nextIdentity()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

Log Log::make(LogLevel level, std::optional<QString> payload)
{
    Log log;
    log.logLevel = level;
    log.payload = std::move(payload);
    return log;
}

Log Log::fromJson(const QJsonObject &object)
{
    Log log = records::fromJson<Log>(object);
    log.dateTime = DateTime::nowLocal();
    return log;
}

QString Log::toText() const
{
    QString out;
    appendText(out);
    return out;
}

void Log::appendText(QString &out) const
{
    out += QLatin1String("Log{logLevel: ") + enumText(logLevel) + QLatin1String(", payload: ");
    JsonCodec<std::optional<QString>>::text(out, payload);
    out += QLatin1String(", dateTime: ") + dateTime.toDisplayText() + QLatin1Char('}');
}

size_t Log::hashValue(size_t seed) const
{
    return hashCombine(seed, size_t(identity));
}

} // namespace talv
