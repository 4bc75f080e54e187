// One way of showing latency for every form: the measured value, failures as time-outs.

#include "ui_kit/latency_look.h"

#include <gtest/gtest.h>

using namespace talv;
using Form = LatencyLook::Form;

TEST(LatencyLook, ShowsTheMeasuredValueInTheLevelOfEachForm)
{
    struct Case
    {
        Form form;
        std::optional<int> ms;
        const char *text;
        Latency level;
        QRgb color;
        const char *icon;
    };
    const Case cases[] = {
        // Never halved: 300 measured is 300 shown.
        {Form::desktop, 300, "300ms", Latency::middle, 0x02CE8D, "pc_speed3.png"},
        {Form::desktop, 149, "149ms", Latency::low, 0x02CE8D, "pc_speed.png"},
        {Form::desktop, 500, "500ms", Latency::middle, 0x02CE8D, "pc_speed3.png"},
        {Form::desktop, 501, "501ms", Latency::high, 0xFF6600, "pc_speed2.png"},
        {Form::desktop, std::nullopt, "0ms", Latency::low, 0x02CE8D, "pc_speed.png"},
        // A failed test is a time-out in the slow colour, never "0ms" in the fast one.
        {Form::desktop, -1, "超时", Latency::timeout, 0xFF6600, "pc_speed2.png"},
        {Form::tv, 150, "150ms", Latency::middle, 0x13C2C2, "images/tv/tv_speed3.png"},
        {Form::tv, 1002, "1002ms", Latency::high, 0xFF6600, "images/tv/tv_speed2.png"},
        {Form::tv, -1, "超时", Latency::timeout, 0xFF6600, "images/tv/tv_speed2.png"},
        {Form::phoneRow, 100, "100ms", Latency::low, 0x02CE8D, "images/proxy/signal1.png"},
        {Form::phoneRow, 101, "101ms", Latency::middle, 0x02CE8D, "images/proxy/signal2.png"},
        {Form::phoneRow, 301, "301ms", Latency::high, 0xFF6600, "images/proxy/signal3.png"},
        {Form::phoneRow, -1, "Timeout", Latency::timeout, 0xFF1F1F, "images/proxy/signal4.png"},
        {Form::phoneRow, std::nullopt, "Timeout", Latency::timeout, 0xFF1F1F,
         "images/proxy/signal4.png"},
        // The card: seconds from 1000 ms on, divided by 1000.
        {Form::phoneCard, 999, "999ms", Latency::high, 0xFF6600, "images/home/net_icon.png"},
        {Form::phoneCard, 1000, "1.0s", Latency::high, 0xFF6600, "images/home/net_icon.png"},
        {Form::phoneCard, 1536, "1.54s", Latency::high, 0xFF6600, "images/home/net_icon.png"},
        {Form::phoneCard, 2250, "2.25s", Latency::high, 0xFF6600, "images/home/net_icon.png"},
        {Form::phoneCard, 3000, "3.0s", Latency::high, 0xFF6600, "images/home/net_icon.png"},
        {Form::phoneCard, 0, "0ms", Latency::low, 0x02CE8D, "images/home/net_icon.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.form) << " " << c.ms.value_or(-99));
        const LatencyLook look = LatencyLook::of(c.ms, c.form);
        EXPECT_EQ(look.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(look.level, c.level);
        EXPECT_EQ(look.color.rgb() & 0xFFFFFF, c.color);
        EXPECT_EQ(look.icon, QString::fromUtf8(c.icon));
    }
}

TEST(LatencyLook, SecondsKeepOneToTwoDecimals)
{
    EXPECT_EQ(LatencyLook::secondsText(1005), QStringLiteral("1.01")); // halves away from zero
    EXPECT_EQ(LatencyLook::secondsText(1500), QStringLiteral("1.5"));
    EXPECT_EQ(LatencyLook::secondsText(12340), QStringLiteral("12.34"));
    EXPECT_EQ(LatencyLook::secondsText(6000), QStringLiteral("6.0"));
}
