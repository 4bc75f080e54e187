#pragma once

#include "l10n/app_locale.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

class MessageTable;

// The messages of the current locale. Tables exist for "en" and "zh_CN"; a locale reaches one
// through its canonical name, its language or its language's twin (en_GB → en), and a locale
// without one (fr_FR, zh_TW, zh_Hans_CN) gets the English text given with each message.
class AppStrings final
{
public:
    // Makes the locale the process's default (its canonical name) and registers its table, if
    // there is one. Yields the name of the table the messages now come from, or none.
    static std::optional<QString> load(const AppLocale &locale);
    // The name of the table the messages come from now; none before load() and for a locale
    // without a table.
    [[nodiscard]] static std::optional<QString> currentName();

    // Registers the table `name` selects (see LocaleNames::check); false when there is none.
    static bool initializeMessages(const QString &name);
    // "en" and "zh_CN" exactly; null for any other name.
    [[nodiscard]] static const MessageTable *findMessageTable(const QString &name);
    // Back to the state before the first load (tests).
    static void reset();

    [[nodiscard]] static QString add();
    [[nodiscard]] static QString cancel();
    [[nodiscard]] static QString confirm();
    [[nodiscard]] static QString create();
    [[nodiscard]] static QString doYouWantToPass();
    [[nodiscard]] static QString profile();
    [[nodiscard]] static QString cacheCorrupt();
    [[nodiscard]] static QString tip();
    [[nodiscard]] static QString pleaseUploadValidQrcode();
};

// The text of `key` in the current table with its "{0}", "{1}", ... replaced by `arguments`;
// `english` (formatted alike) when the table has none or no table is current.
[[nodiscard]] QString lookupMessage(const QString &english, const QString &key,
                                    const QStringList &arguments = {});

} // namespace talv
