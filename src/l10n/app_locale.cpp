/*
 * Converts a locale between its parts and its text joined by underscores, and swaps outdated
 * language and country codes through two small tables. Parsing and printing leave codes as they
 * are; only canonical() replaces them.
 */
#include "l10n/app_locale.h"

#include <QStringList>

#include <array>
#include <utility>

namespace talv {

namespace {

using Pair = std::pair<const char *, const char *>;

constexpr std::array<Pair, 6> deprecatedCountries{
    {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}}};

// Deprecated language codes and the codes that replaced them.
constexpr std::array<Pair, 5> deprecatedLanguages{
    {{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}}};

template <std::size_t N> QString replaced(const QString &code, const std::array<Pair, N> &table)
{
    // The comparison is exact, case included: "iw" becomes "he", while "IW" comes back unchanged.
    for (const auto &[from, to] : table) {
        if (code == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return code;
}

} // namespace

AppLocale AppLocale::canonical() const
{
    return AppLocale{replaced(language, deprecatedLanguages), script,
                     replaced(country, deprecatedCountries)};
}

QString AppLocale::name() const
{
    QString out = language;
    if (!script.isEmpty())
        out += QLatin1Char('_') + script;
    if (!country.isEmpty())
        out += QLatin1Char('_') + country;
    return out;
}

std::optional<AppLocale> localeFromString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Empty pieces count: an empty text is one piece and "en_" is two, so neither is refused. The
    // pieces' contents are not checked.
    const QStringList pieces = text->split(QLatin1Char('_'));
    switch (pieces.size()) {
    case 1:
        return AppLocale{pieces[0], {}, {}};
    case 2:
        // The second piece is taken as the country whatever it looks like, so "zh_Hans" gives the
        // country "Hans" and no script.
        return AppLocale{pieces[0], {}, pieces[1]};
    case 3:
        return AppLocale{pieces[0], pieces[1], pieces[2]};
    default:
        return std::nullopt;
    }
}

} // namespace talv
