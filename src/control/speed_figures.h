#pragma once

#include <QString>

namespace talv {

class LiveState;

// The upload and download speed as the home pages show them: the newest traffic sample of the
// live state, each amount in its unit per second; zero bytes per second while there is no sample
// (before the first connect and after every stop, which clears the samples).
struct SpeedFigures final
{
    QString uploadSpeed = QStringLiteral("0");
    QString uploadUnit = QStringLiteral("B/s");
    QString downloadSpeed = QStringLiteral("0");
    QString downloadUnit = QStringLiteral("B/s");

    friend bool operator==(const SpeedFigures &, const SpeedFigures &) = default;

    [[nodiscard]] static SpeedFigures of(const LiveState &live);
};

} // namespace talv
