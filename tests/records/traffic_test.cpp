#include "records/support/record_test_support.h"
#include "records/traffic.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace talv;

namespace {

using test::object;

} // namespace

TEST(TrafficDisplayRule, Table)
{
    struct Case
    {
        qint64 bytes;
        const char *number;
        TrafficUnit unit;
    };
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * 1024;
    constexpr qint64 GiB = MiB * 1024;
    constexpr qint64 TiB = GiB * 1024;
    const Case cases[] = {
        {0, "0", TrafficUnit::B},
        {1, "1", TrafficUnit::B},
        {1024, "1024", TrafficUnit::B},
        {1025, "1.00", TrafficUnit::KB},
        {1536, "1.50", TrafficUnit::KB},
        {2048, "2", TrafficUnit::KB},
        {MiB - 1, "1024.00", TrafficUnit::KB},
        {MiB, "1024", TrafficUnit::KB},
        {MiB + 1, "1.00", TrafficUnit::MB},
        {MiB * 3 / 2, "1.50", TrafficUnit::MB},
        {GiB, "1024", TrafficUnit::MB},
        {GiB + 1, "1.00", TrafficUnit::GB},
        {TiB, "1024", TrafficUnit::GB},
        {TiB + 1, "1.00", TrafficUnit::TB},
        {2 * TiB, "2", TrafficUnit::TB},
        {1000 * TiB + TiB / 4, "1000.25", TrafficUnit::TB},
        {std::numeric_limits<qint64>::max(), "8388608",
         TrafficUnit::TB}, // 2^63 - 1 as a real number is 2^63,
        {-5, "-5", TrafficUnit::B},
        {-5000, "-5000", TrafficUnit::B},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808", TrafficUnit::B},
    };
    for (const Case &c : cases) {
        const TrafficDisplay shown = TrafficValue{c.bytes}.display();
        EXPECT_EQ(shown.value.toStdString(), c.number) << c.bytes;
        EXPECT_EQ(shown.unit, c.unit) << c.bytes;
        EXPECT_EQ(TrafficValue{c.bytes}.toText(), shown.value + enumName(c.unit)) << c.bytes;
    }
    EXPECT_EQ(TrafficValue{1536}.display().toText(),
              QStringLiteral("TrafficDisplay(value: 1.50, unit: TrafficUnit.KB)"));
}

TEST(TrafficSample, CreateReadAndText)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Traffic zero = Traffic::create();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(zero.id, before);
    EXPECT_LE(zero.id, after);
    EXPECT_EQ(zero.up.value, 0);
    EXPECT_EQ(zero.down.value, 0);
    EXPECT_EQ(zero.toText(), QStringLiteral("0B↑ 0B↓;"));
    EXPECT_EQ(Traffic::create(1048576, 512).toText(), QStringLiteral("1024KB↑ 512B↓;"));
    EXPECT_EQ(Traffic::create(1572864 + 1, 512).toText(), QStringLiteral("1.50MB↑ 512B↓;"));

    const Traffic up = Traffic::fromJson(object(R"({"up":10})"));
    EXPECT_EQ(up.up.value, 10);
    EXPECT_EQ(up.down.value, 0);
    const Traffic empty = Traffic::fromJson(object("{}"));
    EXPECT_EQ(empty.up.value, 0);
    EXPECT_GE(empty.id, before);

    for (const char *bad : {R"({"up":1.5})", R"({"down":"3"})", R"({"up":1e300})",
                            R"({"down":9223372036854775808})", R"({"up":[1]})"}) {
        EXPECT_THROW((void)Traffic::fromJson(object(bad)), RecordError) << bad;
    }
    EXPECT_EQ(Traffic::fromJson(object(R"({"up":null,"down":2.0})")).down.value, 2);
}

TEST(TrafficSample, EqualityAndHash)
{
    const Traffic a{1000, {5}, {6}};
    EXPECT_EQ(a, (Traffic{1000, {5}, {6}}));
    EXPECT_NE(a, (Traffic{1001, {5}, {6}})); // same counts, a millisecond later
    EXPECT_EQ(qHash(a), ::qHash(qint64(1000)) ^ ::qHash(qint64(5)) ^ ::qHash(qint64(6)));
    EXPECT_EQ(qHash(TrafficValue{42}), ::qHash(qint64(42)));
    EXPECT_EQ(qHash(a), qHash(Traffic{1000, {6}, {5}})); // exclusive or: up and down commute
}
