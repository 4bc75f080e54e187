#include "ui_kit/latency_look.h"

#include <cmath>

namespace talv {

namespace {

struct LevelLook
{
    QColor color;
    QString icon;
};

struct FormLooks
{
    LevelLook low, middle, high, timeout;
    int lowBelow;   // values below this are low
    int middleUpTo; // values up to this are middle, above it high
    QString timeoutText;
};

const FormLooks &looksOf(LatencyLook::Form form)
{
    const QColor green(0x02, 0xCE, 0x8D);
    const QColor orange(0xFF, 0x66, 0x00);
    const QColor cyan(0x13, 0xC2, 0xC2);
    const QColor red(0xFF, 0x1F, 0x1F);
    static const FormLooks desktop{{green, QStringLiteral("pc_speed.png")},
                                   {green, QStringLiteral("pc_speed3.png")},
                                   {orange, QStringLiteral("pc_speed2.png")},
                                   {orange, QStringLiteral("pc_speed2.png")},
                                   150,
                                   500,
                                   QStringLiteral("超时")};
    static const FormLooks tv{{cyan, QStringLiteral("images/tv/tv_speed.png")},
                              {cyan, QStringLiteral("images/tv/tv_speed3.png")},
                              {orange, QStringLiteral("images/tv/tv_speed2.png")},
                              {orange, QStringLiteral("images/tv/tv_speed2.png")},
                              150,
                              500,
                              QStringLiteral("超时")};
    static const FormLooks phone{{green, QStringLiteral("images/proxy/signal1.png")},
                                 {green, QStringLiteral("images/proxy/signal2.png")},
                                 {orange, QStringLiteral("images/proxy/signal3.png")},
                                 {red, QStringLiteral("images/proxy/signal4.png")},
                                 101,
                                 300,
                                 QStringLiteral("Timeout")};
    switch (form) {
    case LatencyLook::Form::desktop:
        return desktop;
    case LatencyLook::Form::tv:
        return tv;
    case LatencyLook::Form::phoneRow:
    case LatencyLook::Form::phoneCard:
        break;
    }
    return phone;
}

} // namespace

QString LatencyLook::secondsText(int ms)
{
    // Two decimals at most, halves away from zero, at least one digit after the point.
    const long long hundredths = std::llround(double(ms) / 10.0);
    QString text = QString::number(hundredths / 100) + QLatin1Char('.');
    const long long rest = std::llabs(hundredths % 100);
    if (rest % 10 == 0)
        text += QString::number(rest / 10);
    else
        text += QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    return text;
}

LatencyLook LatencyLook::of(std::optional<int> measuredMs, Form form)
{
    const FormLooks &looks = looksOf(form);
    LatencyLook out;
    // A node without a result: the phone rows call it a time-out, the other views show 0.
    const bool noResult = !measuredMs.has_value();
    if ((noResult && form == Form::phoneRow) || (measuredMs && *measuredMs < 0)) {
        out.level = Latency::timeout;
        out.number = looks.timeoutText;
        out.color = looks.timeout.color;
        out.icon = looks.timeout.icon;
    } else {
        const int ms = measuredMs.value_or(0);
        const LevelLook *level = &looks.low;
        out.level = Latency::low;
        if (ms > looks.middleUpTo) {
            level = &looks.high;
            out.level = Latency::high;
        } else if (ms >= looks.lowBelow) {
            level = &looks.middle;
            out.level = Latency::middle;
        }
        out.color = level->color;
        out.icon = level->icon;
        if (form == Form::phoneCard && ms >= 1000) {
            out.number = secondsText(ms);
            out.unit = QStringLiteral("s");
        } else {
            out.number = QString::number(ms);
            out.unit = QStringLiteral("ms");
        }
    }
    if (form == Form::phoneCard)
        out.icon = QStringLiteral("images/home/net_icon.png");
    return out;
}

} // namespace talv
