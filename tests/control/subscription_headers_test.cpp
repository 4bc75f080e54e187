#include "control/subscription_headers.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

std::optional<QByteArray> header(const char *text)
{
    return QByteArray(text);
}

} // namespace

TEST(SubscriptionInfoHeader, FiguresByKey)
{
    struct Case
    {
        std::optional<QByteArray> header;
        SubscriptionInfo expected;
    };
    const Case cases[] = {
        {std::nullopt, {0, 0, 0, 0}},
        {header("upload=1; download=2; total=30; expire=40"), {1, 2, 30, 40}},
        {header("upload=5"), {5, 0, 0, 0}},
        // A value that is no integer counts as absent; the others stand.
        {header("upload=x; total=9"), {0, 0, 9, 0}},
        {header("upload=1.5; download=1e3; total=0x10; expire=12abc"), {0, 0, 0, 0}},
        // Beyond 64 bits: absent, never a wrapped number.
        {header("total=99999999999999999999; expire=9223372036854775807"),
         {0, 0, 0, 9223372036854775807LL}},
        {header("upload=-3; download=+4; total= 7"), {-3, 4, 7, 0}},
        // A later part wins, even when its value is not a number.
        {header("upload=1; upload=2; total=5; total=oops"), {2, 0, 0, 0}},
        // Keys compare exactly: case and a blank before "=" make other keys.
        {header("Upload=1; download =2; total=3"), {0, 0, 3, 0}},
        // Only the second piece after "=" is the value; unknown keys are ignored.
        {header("upload=6=7; plan=gold; expire=1718000000"), {6, 0, 0, 1718000000}},
        {header("  upload=8  ;download=9"), {8, 9, 0, 0}},
    };
    for (const Case &c : cases) {
        const Result<SubscriptionInfo> info = parseSubscriptionInfo(c.header);
        const std::string name = c.header ? c.header->toStdString() : "<none>";
        ASSERT_TRUE(info.ok()) << name << ": " << info.error().toStdString();
        EXPECT_EQ(*info, c.expected) << name << " gave " << info->toText().toStdString();
    }
}

TEST(SubscriptionInfoHeader, APartWithoutEqualsFailsTheReading)
{
    for (const char *text : {"upload=1;", "upload=1; ; total=2", "", "upload", "upload=1; junk"}) {
        const Result<SubscriptionInfo> info = parseSubscriptionInfo(header(text));
        EXPECT_FALSE(info.ok()) << text;
    }
}

TEST(ContentDisposition, FileNameForms)
{
    struct Case
    {
        const char *header;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"attachment; filename*=UTF-8''%E4%B8%AD.yaml", QStringLiteral("中.yaml")},
        {"attachment; filename=\"a.yaml\"", QStringLiteral("a.yaml")},
        {"attachment; filename=plain.yaml", QStringLiteral("plain.yaml")},
        // The extended form wins over the plain one, wherever it stands.
        {"attachment; filename=\"fallback.yaml\"; filename*=utf-8''%E6%97%A5%E6%9C%AC",
         QStringLiteral("日本")},
        // Parameter names compare without regard to case.
        {"Attachment; FileName*=UTF-8''My%20Plan.yaml", QStringLiteral("My Plan.yaml")},
        // No "''" in the extended value: the plain name, or none without one.
        {"attachment; filename*=a.yaml", std::nullopt},
        {"attachment; filename*=UTF-8'en'%E4%B8%AD.yaml; filename=\"b.yaml\"",
         QStringLiteral("b.yaml")},
        // Escapes that are not UTF-8 (a Latin-1 é) count as no extended name.
        {"attachment; filename*=iso-8859-1''caf%E9.yaml; filename=\"cafe.yaml\"",
         QStringLiteral("cafe.yaml")},
        {"attachment; filename*=iso-8859-1''caf%E9.yaml", std::nullopt},
        // Quoted values keep ";" and escaped quotes; the plain name is taken unchanged.
        {R"(attachment; filename="we;ird \"name\".yaml")", QStringLiteral("we;ird \"name\".yaml")},
        {"attachment; filename=\"../../etc/passwd\"", QStringLiteral("../../etc/passwd")},
        {"attachment", std::nullopt},
        {"inline; name=x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileNameFromDisposition(QByteArray(c.header)), c.expected) << c.header;
    }
    EXPECT_EQ(fileNameFromDisposition(std::nullopt), std::nullopt);
    // A raw UTF-8 name in the plain parameter is read as UTF-8.
    EXPECT_EQ(fileNameFromDisposition(QByteArray("attachment; filename=\"") +
                                      QStringLiteral("订阅.yaml").toUtf8() + '"'),
              QStringLiteral("订阅.yaml"));
}

// The network stack joins a header sent twice with ", ", and the joined text can read as one
// good value ("download=2, upload=3" counts as no download figure, the rest stands).
TEST(RepeatedSubscriptionHeaders, ACommaWhereNoValueHoldsOneIsASecondValue)
{
    struct Case
    {
        const char *name;
        const char *value;
        bool repeated;
    };
    const Case cases[] = {
        {"subscription-userinfo", "upload=1; download=2; total=30; expire=40", false},
        {"subscription-userinfo", "upload=1; download=2, upload=3; download=4", true},
        {"Subscription-UserInfo", "upload=1,upload=3", true},
        {"content-disposition", "attachment; filename=\"a, b.yaml\"", false},
        {"content-disposition", R"(attachment; filename="a \", b.yaml")", false},
        {"content-disposition", "attachment; filename*=UTF-8''a%2C%20b.yaml", false},
        {"content-disposition", "attachment; filename=\"a.yaml\", attachment; filename=\"b.yaml\"",
         true},
        {"Content-Disposition", "attachment; filename=a.yaml, inline", true},
        {"content-type", "text/plain, text/html", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headerSentMoreThanOnce(c.name, c.value), c.repeated) << c.name << ": " << c.value;
    // Why it matters: the joined usage text reads as a valid one.
    const Result<SubscriptionInfo> joined =
        parseSubscriptionInfo(QByteArray("upload=1; download=2, upload=3; download=4"));
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(*joined, (SubscriptionInfo{1, 4, 0, 0}));
}
