#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The rules that turn locale names into the name of a message table. Only exact table names
// match; other names reach a table through their canonical form, their short (language) form or
// the deprecated twin of their language.
class LocaleNames final
{
public:
    // The process's default locale name; reading it while it is unset makes it "en_US".
    [[nodiscard]] static QString defaultName();
    static void setDefaultName(const QString &name);
    // Forgets the default (tests).
    static void resetDefaultName();

    // "zh-cn" → "zh_CN", "en_us" → "en_US", "es-419" → "es_419"; "C" → "en_ISO"; none → the
    // default name. The part before the separator keeps its case.
    [[nodiscard]] static QString canonical(const std::optional<QString> &name);
    // The language alone, lower-cased ("zh_CN" → "zh"); "invalid" → "in".
    [[nodiscard]] static QString shortName(const QString &name);
    // The other spelling of a language renamed by the registry (iw/he, fil/tl, id/in, no/nb).
    [[nodiscard]] static QString twin(const QString &name);
    // The first of: the name, its canonical form, its short form, its twin, the twin of its short
    // form, the twin of its canonical form, "fallback" that `names` holds; none when none is.
    [[nodiscard]] static std::optional<QString> check(const QString &name,
                                                      const QStringList &names);
};

} // namespace talv
