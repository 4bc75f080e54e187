/*
 * Serves the application's messages from the table that fits the process's default locale, with
 * the English text given at each call as the fallback. load() canonicalises the locale, registers
 * its table and then sets the default name. From then on lookupMessage() finds the table through
 * that name, and a shared Lookup remembers the last result so that the search is repeated only
 * when the name or the set of tables changes.
 */
#include "l10n/app_strings.h"

#include "l10n/locale_names.h"
#include "l10n/message_table_en.h"
#include "l10n/message_table_zh_cn.h"

#include <QHash>
#include <QLocale>

namespace talv {

namespace {

// Keep in step with findMessageTable(): a name listed only here would be selected without a table
// to register.
const QStringList &tableNames()
{
    static const QStringList names{QStringLiteral("en"), QStringLiteral("zh_CN")};
    return names;
}

// The process's message lookup: none until the first table is registered; then the registered
// tables by locale name and the last name asked for with its table.
struct Lookup
{
    QHash<QString, const MessageTable *> tables;
    std::optional<QString> lastName;
    // Null is a remembered result too: lastName leads to no registered table.
    const MessageTable *lastTable = nullptr;
};

std::optional<Lookup> &lookup()
{
    static std::optional<Lookup> value;
    return value;
}

const MessageTable *tableForDefaultLocale()
{
    // Dereferences the optional, so callers must first test that lookup() holds a value.
    Lookup &l = *lookup();
    const QString name = LocaleNames::defaultName();
    if (l.lastName != name) {
        // Only registered tables are searched. With "en" registered, the default "en_GB" misses as
        // it stands and matches by its short form "en". When nothing fits, the name itself is
        // looked up below and gives null.
        const QString found = LocaleNames::check(name, l.tables.keys()).value_or(name);
        l.lastName = name;
        l.lastTable = l.tables.value(found, nullptr);
    }
    return l.lastTable;
}

QString formatted(QString text, const QStringList &arguments)
{
    // Each occurrence of a placeholder is replaced; a placeholder without an argument stays in the
    // text.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), arguments[i]);
    return text;
}

} // namespace

const MessageTable *AppStrings::findMessageTable(const QString &name)
{
    if (name == QStringLiteral("en"))
        return &MessageTableEn::instance();
    if (name == QStringLiteral("zh_CN"))
        return &MessageTableZhCn::instance();
    return nullptr;
}

bool AppStrings::initializeMessages(const QString &name)
{
    const std::optional<QString> selected = LocaleNames::check(name, tableNames());
    if (!selected)
        return false;
    // A name without a table has returned above, so a first load of "fr_FR" leaves lookup() empty.
    // Tables registered earlier are kept.
    if (!lookup())
        lookup().emplace();
    Lookup &l = *lookup();
    if (!l.tables.contains(*selected)) {
        const QString canonical = LocaleNames::canonical(*selected);
        const std::optional<QString> tableName = LocaleNames::check(canonical, tableNames());
        if (const MessageTable *table = tableName ? findMessageTable(*tableName) : nullptr) {
            l.tables.insert(*selected, table);
            l.tables.insert(canonical, table);
            // A new table can change what the current default name leads to, even from a
            // remembered null, so the next query has to search again.
            l.lastName.reset();
        }
    }
    return true;
}

std::optional<QString> AppStrings::load(const AppLocale &locale)
{
    const AppLocale replaced = locale.canonical();
    // An empty country that is not null drops the script as well: "zh" with script "Hans" gives
    // "zh", but with a null country it gives "zh_Hans". canonical() returns unmatched codes as
    // they are, so the difference survives it.
    const QString name = !replaced.country.isNull() && replaced.country.isEmpty()
                             ? replaced.language
                             : replaced.name();
    const QString canonical = LocaleNames::canonical(name);
    // The result is not needed: the default name changes even without a table, so "fr_FR" after
    // "zh_CN" shows English instead of staying Chinese.
    initializeMessages(canonical);
    LocaleNames::setDefaultName(canonical);
    // Applies to QLocale objects that are default-constructed from now on.
    QLocale::setDefault(QLocale(canonical));
    return currentName();
}

std::optional<QString> AppStrings::currentName()
{
    if (!lookup())
        return std::nullopt;
    const MessageTable *table = tableForDefaultLocale();
    return table ? std::optional<QString>(table->localeName()) : std::nullopt;
}

void AppStrings::reset()
{
    // Clears the tables and the default name together; the QLocale default set by load() stays.
    lookup().reset();
    LocaleNames::resetDefaultName();
}

QString lookupMessage(const QString &english, const QString &key, const QStringList &arguments)
{
    if (!lookup())
        return formatted(english, arguments);
    const MessageTable *table = tableForDefaultLocale();
    if (!table)
        return formatted(english, arguments);
    return formatted(table->lookup(key).value_or(english), arguments);
}

QString AppStrings::add()
{
    // This and the getters below look their text up at each call, so a text fetched before load()
    // keeps its old language until it is asked for again.
    return lookupMessage(QStringLiteral("Add"), QStringLiteral("add"));
}

QString AppStrings::cancel()
{
    return lookupMessage(QStringLiteral("Cancel"), QStringLiteral("cancel"));
}

QString AppStrings::confirm()
{
    return lookupMessage(QStringLiteral("Confirm"), QStringLiteral("confirm"));
}

QString AppStrings::create()
{
    return lookupMessage(QStringLiteral("Create"), QStringLiteral("create"));
}

QString AppStrings::doYouWantToPass()
{
    return lookupMessage(QStringLiteral("Do you want to pass"), QStringLiteral("doYouWantToPass"));
}

QString AppStrings::profile()
{
    return lookupMessage(QStringLiteral("Profile"), QStringLiteral("profile"));
}

QString AppStrings::cacheCorrupt()
{
    return lookupMessage(QStringLiteral("The cache is corrupt. Do you want to clear it?"),
                         QStringLiteral("cacheCorrupt"));
}

QString AppStrings::tip()
{
    return lookupMessage(QStringLiteral("tip"), QStringLiteral("tip"));
}

QString AppStrings::pleaseUploadValidQrcode()
{
    return lookupMessage(QStringLiteral("Please upload a valid QR code"),
                         QStringLiteral("pleaseUploadValidQrcode"));
}

} // namespace talv
