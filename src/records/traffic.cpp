#include "records/traffic.h"

#include <chrono>

namespace talv {

namespace {

std::optional<qint64> readCount(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue json = object.value(key);
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    try {
        return JsonCodec<qint64>::read(json, 0);
    } catch (const RecordError &error) {
        throw error.within(QLatin1String("Traffic.") + key);
    }
}

qint64 nowMilliseconds()
{
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Rounded toward minus infinity.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

} // namespace

Traffic Traffic::create(std::optional<qint64> up, std::optional<qint64> down)
{
    return Traffic{nowMilliseconds(), TrafficValue{up.value_or(0)}, TrafficValue{down.value_or(0)}};
}

Traffic Traffic::fromJson(const QJsonObject &object)
{
    const std::optional<qint64> up = readCount(object, QLatin1String("up"));
    const std::optional<qint64> down = readCount(object, QLatin1String("down"));
    return create(up, down);
}

QString Traffic::toText() const
{
    QString out;
    appendText(out);
    return out;
}

void Traffic::appendText(QString &out) const
{
    up.appendText(out);
    out += QStringLiteral("↑ ");
    down.appendText(out);
    out += QStringLiteral("↓;");
}

size_t Traffic::hashValue(size_t seed) const
{
    return seed ^ ::qHash(id) ^ up.hashValue(0) ^ down.hashValue(0);
}

} // namespace talv
