// Locales named by the settings and the message tables.

#include "l10n/app_strings.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace talv;

TEST(AppLocale, SettingsTextSplitsIntoLanguageScriptAndCountry)
{
    struct Case
    {
        std::optional<QString> text;
        std::optional<AppLocale> locale;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("en"), AppLocale{QStringLiteral("en"), {}, {}}},
        {QStringLiteral("zh_CN"), AppLocale{QStringLiteral("zh"), {}, QStringLiteral("CN")}},
        {QStringLiteral("zh_Hans_CN"),
         AppLocale{QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")}},
        {QStringLiteral("a_b_c_d"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.text.value_or(QStringLiteral("<none>"))));
        EXPECT_EQ(localeFromString(c.text), c.locale);
    }
}

TEST(AppStrings, LoadsTheTableOfTheLocaleOrFallsBackToEnglish)
{
    // Deprecated codes are replaced before the table is chosen.
    EXPECT_EQ(AppLocale({QStringLiteral("iw"), {}, QStringLiteral("ZR")}).canonical().name(),
              QStringLiteral("he_CD"));

    EXPECT_EQ(AppStrings::load({QStringLiteral("zh"), {}, QStringLiteral("CN")}),
              QStringLiteral("zh_CN"));
    EXPECT_EQ(AppStrings::add(), QStringLiteral("添加"));
    EXPECT_EQ(AppStrings::cacheCorrupt(), QStringLiteral("缓存已损坏，是否清空？"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    // A key the table lacks answers the English text of the call.
    EXPECT_EQ(lookupMessage(QStringLiteral("Hello {0}"), QStringLiteral("noSuchKey"),
                            {QStringLiteral("you")}),
              QStringLiteral("Hello you"));

    // A country without its own table uses its language's.
    EXPECT_EQ(AppStrings::load({QStringLiteral("en"), {}, QStringLiteral("GB")}),
              QStringLiteral("en"));
    EXPECT_EQ(AppStrings::tip(), QStringLiteral("tip"));

    // No table at all: the English texts.
    EXPECT_EQ(AppStrings::load({QStringLiteral("fr"), {}, QStringLiteral("FR")}), std::nullopt);
    EXPECT_EQ(AppStrings::profile(), QStringLiteral("Profile"));
    EXPECT_EQ(AppStrings::pleaseUploadValidQrcode(),
              QStringLiteral("Please upload a valid QR code"));
}
