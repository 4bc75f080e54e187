// Locales named by the settings, the locale rules and the two message tables.

#include "l10n/app_strings.h"
#include "l10n/locale_names.h"
#include "l10n/message_table_en.h"
#include "l10n/message_table_zh_cn.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace talv;

namespace {

class AppStringsTest : public testing::Test
{
protected:
    void SetUp() override { AppStrings::reset(); }
    void TearDown() override { AppStrings::reset(); }
};

AppLocale locale(const char *language, const char *script, const char *country)
{
    const auto text = [](const char *s) { return s ? QString::fromLatin1(s) : QString(); };
    return AppLocale{text(language), text(script), text(country)};
}

} // namespace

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

TEST(LocaleNames, CanonicalShortAndCheckedNames)
{
    const std::pair<const char *, const char *> canonical[] = {
        {"zh-cn", "zh_CN"}, {"en_us", "en_US"},           {"es-419", "es_419"},
        {"C", "en_ISO"},    {"zh_Hans_CN", "zh_Hans_CN"}, {"ZH_CN", "ZH_CN"},
        {"en", "en"},       {"fil-ph", "fil_PH"},         {"abcdef", "abcdef"}};
    for (const auto &[in, out] : canonical)
        EXPECT_EQ(LocaleNames::canonical(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(LocaleNames::shortName(QStringLiteral("ZH_CN")), QStringLiteral("zh"));
    EXPECT_EQ(LocaleNames::shortName(QStringLiteral("invalid")), QStringLiteral("in"));
    EXPECT_EQ(LocaleNames::shortName(QStringLiteral("fil_PH")), QStringLiteral("fil"));

    const QStringList tables{QStringLiteral("en"), QStringLiteral("zh_CN")};
    const std::pair<const char *, const char *> checked[] = {
        {"en_US", "en"},    {"en-gb", "en"},         {"en_ISO", "en"},   {"zh_CN", "zh_CN"},
        {"zh-cn", "zh_CN"}, {"zh", nullptr},         {"zh_TW", nullptr}, {"zh_HK", nullptr},
        {"ZH_CN", nullptr}, {"zh_Hans_CN", nullptr}, {"fr_FR", nullptr}};
    for (const auto &[in, out] : checked) {
        EXPECT_EQ(LocaleNames::check(QString::fromLatin1(in), tables),
                  out ? std::optional<QString>(QString::fromLatin1(out)) : std::nullopt)
            << in;
    }
    // Renamed languages find each other.
    EXPECT_EQ(LocaleNames::check(QStringLiteral("iw_IL"), {QStringLiteral("he")}),
              QStringLiteral("he"));
    EXPECT_EQ(LocaleNames::check(QStringLiteral("xx"), {QStringLiteral("fallback")}),
              QStringLiteral("fallback"));
}

TEST_F(AppStringsTest, LoadingChoosesTheTableOfTheLocale)
{
    struct Case
    {
        AppLocale locale;
        const char *defaultName;
        const char *table; // null: English texts of the getters
        const char *add;
    };
    const Case cases[] = {
        {locale("en", nullptr, "US"), "en_US", "en", "Add"},
        {locale("zh", nullptr, "CN"), "zh_CN", "zh_CN", "添加"},
        {locale("zh", "Hans", "CN"), "zh_Hans_CN", nullptr, "Add"},
        {locale("zh", nullptr, "TW"), "zh_TW", nullptr, "Add"},
        {locale("zh", nullptr, "HK"), "zh_HK", nullptr, "Add"},
        {locale("zh", "Hans", ""), "zh", nullptr, "Add"}, // an empty country: the language alone
        {locale("C", nullptr, nullptr), "en_ISO", "en", "Add"},
        {locale("ZH", nullptr, "CN"), "ZH_CN", nullptr, "Add"},
        {locale("iw", nullptr, "ZR"), "he_CD", nullptr, "Add"}, // deprecated codes replaced
        {locale("fr", nullptr, "FR"), "fr_FR", nullptr, "Add"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.locale.name()));
        AppStrings::reset();
        EXPECT_EQ(AppStrings::load(c.locale),
                  c.table ? std::optional<QString>(QString::fromLatin1(c.table)) : std::nullopt);
        EXPECT_EQ(LocaleNames::defaultName(), QString::fromLatin1(c.defaultName));
        EXPECT_EQ(AppStrings::add(), QString::fromUtf8(c.add));
    }
    EXPECT_EQ(QLocale().name(), QStringLiteral("fr_FR")); // formatting follows the locale
}

TEST_F(AppStringsTest, TheNineGettersInBothLanguages)
{
    // Before any load: the English texts.
    EXPECT_EQ(AppStrings::tip(), QStringLiteral("tip"));
    EXPECT_EQ(AppStrings::currentName(), std::nullopt);

    AppStrings::load(locale("zh", nullptr, "CN"));
    const QStringList zh{AppStrings::add(),
                         AppStrings::cancel(),
                         AppStrings::confirm(),
                         AppStrings::create(),
                         AppStrings::doYouWantToPass(),
                         AppStrings::profile(),
                         AppStrings::cacheCorrupt(),
                         AppStrings::tip(),
                         AppStrings::pleaseUploadValidQrcode()};
    EXPECT_EQ(zh, (QStringList{"添加", "取消", "确定", "创建", "是否要通过", "配置",
                               "缓存已损坏，是否清空？", "提示", "请上传有效的二维码"}));
    AppStrings::load(locale("en", nullptr, "GB"));
    const QStringList en{AppStrings::add(),
                         AppStrings::cancel(),
                         AppStrings::confirm(),
                         AppStrings::create(),
                         AppStrings::doYouWantToPass(),
                         AppStrings::profile(),
                         AppStrings::cacheCorrupt(),
                         AppStrings::tip(),
                         AppStrings::pleaseUploadValidQrcode()};
    EXPECT_EQ(en, (QStringList{"Add", "Cancel", "Confirm", "Create", "Do you want to pass",
                               "Profile", "The cache is corrupt. Do you want to clear it?", "tip",
                               "Please upload a valid QR code"}));
    // A key the table lacks: the English text of the call.
    EXPECT_EQ(lookupMessage(QStringLiteral("Hello {0}"), QStringLiteral("noSuchKey"),
                            {QStringLiteral("you")}),
              QStringLiteral("Hello you"));
}

TEST(MessageTables, BothHoldTheSameKeysInCodeOrder)
{
    const MessageTable &en = MessageTableEn::instance();
    const MessageTable &zh = MessageTableZhCn::instance();
    EXPECT_EQ(en.localeName(), QStringLiteral("en"));
    EXPECT_EQ(zh.localeName(), QStringLiteral("zh_CN"));
    const QStringList keys = en.keys();
    EXPECT_EQ(keys.size(), 344);
    EXPECT_EQ(zh.keys(), keys);
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.toStdU16String() < b.toStdU16String();
    });
    EXPECT_EQ(keys, sorted);
    EXPECT_EQ(keys.first(), QStringLiteral("about"));
    EXPECT_EQ(keys.last(), QStringLiteral("zh_CN"));
    for (const QString &key : keys) {
        EXPECT_FALSE(en.lookup(key).value_or(QString()).isEmpty()) << qPrintable(key);
        EXPECT_FALSE(zh.lookup(key).value_or(QString()).contains(QLatin1Char('\n')));
    }

    const std::tuple<const char *, const char *, const char *> telling[] = {
        {"dashboard", "Dashboard", "TALVERO"},
        {"en", "English", "英语"},
        {"zh_CN", "Simplified Chinese", "中文简体"},
        {"ago", " Ago", "前"},
        {"tip", "tip", "提示"},
        {"proxyPortDesc", "Set the Clash listening port", "设置Clash监听端口"},
    };
    for (const auto &[key, english, chinese] : telling) {
        EXPECT_EQ(en.lookup(QString::fromLatin1(key)), QString::fromUtf8(english));
        EXPECT_EQ(zh.lookup(QString::fromLatin1(key)), QString::fromUtf8(chinese));
    }
    EXPECT_EQ(en.lookup(QStringLiteral("noSuchKey")), std::nullopt);
}
