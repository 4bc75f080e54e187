#pragma once

#include <QString>

#include <optional>

namespace talv {

// A locale as the settings name it: a language, optionally a script and a country.
struct AppLocale
{
    QString language;
    QString script;
    QString country;

    // The locale with deprecated codes replaced (BU->MM, DD->DE, FX->FR, TP->TL, YD->YE, ZR->CD;
    // in->id, iw->he, ji->yi, jw->jv, mo->ro).
    [[nodiscard]] AppLocale canonical() const;
    // "language[_Script][_COUNTRY]".
    [[nodiscard]] QString name() const;

    friend bool operator==(const AppLocale &, const AppLocale &) = default;
};

// The locale a settings text names: split at "_", one piece is a language, two are language and
// country, three language, script and country; any other count (and no text) gives none.
[[nodiscard]] std::optional<AppLocale> localeFromString(const std::optional<QString> &text);

} // namespace talv
