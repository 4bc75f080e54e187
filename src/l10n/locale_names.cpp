/*
 * Normalises locale names and picks the first table name that fits one. check() ties the rules
 * together: it derives the canonical, short and twin forms of a name and tries them in a fixed
 * order, so that a full match wins over one by language alone. The process's default name is kept
 * here too, and canonical() falls back on it when it gets no name.
 */
#include "l10n/locale_names.h"

namespace talv {

namespace {

std::optional<QString> &defaultLocale()
{
    static std::optional<QString> name;
    return name;
}

// Index of the separator: 2 or 3 when "-" or "_" stands there; -1 for none.
qsizetype separatorOf(const QString &name)
{
    for (qsizetype i : {2, 3}) {
        // The size is tested first because the index must not pass the end. "en_US" gives 2 and
        // "fil-PH" gives 3.
        if (name.size() > i && (name[i] == QLatin1Char('-') || name[i] == QLatin1Char('_')))
            return i;
    }
    return -1;
}

} // namespace

QString LocaleNames::defaultName()
{
    if (!defaultLocale())
        defaultLocale() = QStringLiteral("en_US");
    return *defaultLocale();
}

void LocaleNames::setDefaultName(const QString &name)
{
    defaultLocale() = name;
}

void LocaleNames::resetDefaultName()
{
    defaultLocale().reset();
}

QString LocaleNames::canonical(const std::optional<QString> &name)
{
    if (!name)
        return defaultName();
    // Has to precede the length test, which would return "C" unchanged.
    if (*name == QStringLiteral("C"))
        return QStringLiteral("en_ISO");
    // Too short for two letters, a separator and two more: "en", "fil" and also "zh-c" come back
    // as they are.
    if (name->size() < 5)
        return *name;
    const qsizetype sep = separatorOf(*name);
    if (sep < 0)
        return *name;
    const QString rest = name->mid(sep + 1);
    // A rest of up to three characters is upper-cased, a longer one keeps its case. Only the first
    // separator is rewritten, so "zh-Hans-CN" becomes "zh_Hans-CN".
    return name->left(sep) + QLatin1Char('_') + (rest.size() <= 3 ? rest.toUpper() : rest);
}

QString LocaleNames::shortName(const QString &name)
{
    if (name == QStringLiteral("invalid"))
        return QStringLiteral("in");
    if (name.size() < 2)
        return name;
    const qsizetype sep = separatorOf(name);
    if (sep >= 0)
        return name.left(sep).toLower();
    // Without a separator only two or three letters pass as a language; a longer name is returned
    // unchanged.
    return name.size() <= 3 ? name.toLower() : name;
}

QString LocaleNames::twin(const QString &name)
{
    static const QList<std::pair<QString, QString>> twins{
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("fil"), QStringLiteral("tl")},
        {QStringLiteral("id"), QStringLiteral("in")},
        {QStringLiteral("no"), QStringLiteral("nb")}};
    // Pairs work in both directions but need the whole name: "iw" gives "he", while "iw_IL" comes
    // back as itself.
    for (const auto &[a, b] : twins) {
        if (name == a)
            return b;
        if (name == b)
            return a;
    }
    return name;
}

std::optional<QString> LocaleNames::check(const QString &name, const QStringList &names)
{
    const QString canonicalName = canonical(name);
    const QString shortForm = shortName(name);
    // The order decides which table wins. For "iw_IL" against a list with only "he", the first
    // four candidates miss and the twin of the short form "iw" matches. "fallback" counts only
    // when the list holds that name.
    const QString candidates[] = {name,
                                  canonicalName,
                                  shortForm,
                                  twin(name),
                                  twin(shortForm),
                                  twin(canonicalName),
                                  QStringLiteral("fallback")};
    for (const QString &candidate : candidates) {
        if (names.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace talv
