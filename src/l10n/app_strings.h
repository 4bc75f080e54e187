#pragma once

#include "l10n/app_locale.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The messages of the current locale. Tables exist for en and zh_CN; for any other locale no
// table is current and every message is the English text given where it is asked for.
class AppStrings final
{
public:
    // Makes the table of `locale` current (its canonical name, else its language alone) and the
    // locale the default for formatting. Yields the name of the table now current, or none when
    // no table exists for the locale.
    static std::optional<QString> load(const AppLocale &locale);
    // The name of the current table; none before load() and after a locale without a table.
    [[nodiscard]] static std::optional<QString> currentName();

    [[nodiscard]] static QString add();
    [[nodiscard]] static QString profile();
    [[nodiscard]] static QString doYouWantToPass();
    [[nodiscard]] static QString create();
    [[nodiscard]] static QString tip();
    [[nodiscard]] static QString cacheCorrupt();
    [[nodiscard]] static QString pleaseUploadValidQrcode();
};

// The text of `key` in the current table with its "{0}", "{1}", ... replaced by `arguments`;
// `english` (formatted alike) when the table has none or no table is current.
[[nodiscard]] QString lookupMessage(const QString &english, const QString &key,
                                    const QStringList &arguments = {});

} // namespace talv
