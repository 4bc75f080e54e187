#pragma once

#include <QString>

namespace talv {

// Small helpers shared by the configuration code.
struct AppUtils final
{
    // The label after `text`: "x" -> "x(1)", "x(9)" -> "x(10)", "x(007)" -> "x(8)". The number
    // in brackets may have any length (labels come from server headers), so it is counted up as
    // decimal digits and never fails.
    static QString nextLabel(const QString &text);
};

} // namespace talv
