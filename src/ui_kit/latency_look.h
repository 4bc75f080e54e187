#pragma once

#include "records/enums.h"

#include <QColor>
#include <QString>

#include <optional>

namespace talv {

// How a node's latency is shown, the same way in every form: the measured value itself (never
// scaled), a failed test (any negative value) as a time-out in the form's slow colour, and from
// one second on (phone card) seconds as milliseconds / 1000.
struct LatencyLook
{
    enum class Form {
        desktop,   // node cards of the desktop proxy page and the home page's figure
        tv,        // node cards of the television proxy tab
        phoneRow,  // node rows of the phone proxy and search pages
        phoneCard, // the phone home tab's node card (number and unit apart)
    };

    Latency level = Latency::low;
    QString number; // "150", "1.25", or the time-out text
    QString unit;   // "ms", "s", or empty for a time-out
    QColor color;
    QString icon; // picture of the level: a desktop file name or an asset path of the form

    [[nodiscard]] QString text() const { return number + unit; }

    // `measuredMs`: the stored latency (-1 a failed test, 0 while a test runs), none when the node
    // has no result yet.
    [[nodiscard]] static LatencyLook of(std::optional<int> measuredMs, Form form);
    // Milliseconds as seconds with two decimals at most and one at least ("1.0", "1.25").
    [[nodiscard]] static QString secondsText(int ms);
};

} // namespace talv
