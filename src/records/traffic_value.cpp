#include "records/traffic_value.h"

#include <cmath>

namespace talv {

namespace {

QString numberText(double number)
{
    if (std::trunc(number) == number)
        return QString::number(qint64(number));
    return QString::number(number, 'f', 2);
}

} // namespace

TrafficDisplay TrafficValue::display() const
{
    struct Step
    {
        qint64 threshold;
        TrafficUnit unit;
    };
    static constexpr Step steps[] = {
        {qint64(1) << 40, TrafficUnit::TB},
        {qint64(1) << 30, TrafficUnit::GB},
        {qint64(1) << 20, TrafficUnit::MB},
        {qint64(1) << 10, TrafficUnit::KB},
    };
    for (const Step &step : steps) {
        if (value > step.threshold)
            return {numberText(double(value) / double(step.threshold)), step.unit};
    }
    return {QString::number(value), TrafficUnit::B};
}

QString TrafficValue::toText() const
{
    QString out;
    appendText(out);
    return out;
}

void TrafficValue::appendText(QString &out) const
{
    const TrafficDisplay shown = display();
    out += shown.value;
    out += enumName(shown.unit);
}

size_t TrafficValue::hashValue(size_t seed) const
{
    return ::qHash(value, seed);
}

} // namespace talv
