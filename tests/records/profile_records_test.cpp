#include "records/profile.h"
#include "records/subscription_info.h"
#include "records/support/record_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

Profile fullProfile()
{
    Profile p;
    p.id = QStringLiteral("1714552200000");
    p.label = QStringLiteral("Home");
    p.currentGroupName = QStringLiteral("Proxy");
    p.url = QStringLiteral("https://sub.test/link?token=abc");
    p.lastUpdateDate = DateTime::parseIso(QStringLiteral("2024-05-01T08:30:00.000123"));
    p.autoUpdateDuration = std::chrono::hours(6);
    p.subscriptionInfo = SubscriptionInfo{1, 2, 300, 1735689600};
    p.autoUpdate = false;
    p.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("Tokyo 1")},
                     {QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")}};
    p.unfoldSet = {QStringLiteral("Proxy")};
    return p;
}

} // namespace

TEST(ProfileRecord, MinimalObjectTakesReaderDefaults)
{
    const Profile p = Profile::fromJson(object(R"({"id":"7","autoUpdateDuration":1.9})"));
    EXPECT_EQ(p.id, QStringLiteral("7"));
    EXPECT_EQ(p.url, QString());
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_FALSE(p.label || p.currentGroupName || p.lastUpdateDate || p.subscriptionInfo);
    EXPECT_TRUE(p.selectedMap.isEmpty() && p.unfoldSet.isEmpty());
    EXPECT_EQ(p.autoUpdateDuration.count(), 1); // a fraction of a microsecond is cut off
    EXPECT_FALSE(
        Profile::fromJson(object(R"({"id":"7","autoUpdateDuration":0,"lastUpdateDate":null})"))
            .lastUpdateDate.has_value());
    EXPECT_EQ(
        Profile::fromJson(object(R"({"id":"7","autoUpdateDuration":0,"unfoldSet":["a","b","a"]})"))
            .unfoldSet.size(),
        2);
}

TEST(ProfileRecord, ReadFailures)
{
    struct Case
    {
        const char *json;
        const char *message;
    };
    const Case cases[] = {
        {R"({"id":"7"})", R"(missing required key "autoUpdateDuration")"},
        {R"({"autoUpdateDuration":5})", R"(missing required key "id")"},
        {R"({"id":7,"autoUpdateDuration":5})", "expected a text, got a number"},
        {R"({"id":"7","autoUpdateDuration":"1d"})", "expected a whole number, got a text"},
        {R"({"id":"7","autoUpdateDuration":1e19})", "number out of range: 1e+19"},
        {R"({"id":"7","autoUpdateDuration":5,"lastUpdateDate":"yesterday"})",
         "Invalid date format yesterday"},
        {R"({"id":"7","autoUpdateDuration":5,"lastUpdateDate":5})",
         "expected a date and time text, got a number"},
        {R"({"id":"7","autoUpdateDuration":5,"subscriptionInfo":[]})",
         "expected an object, got a list"},
        {R"({"id":"7","autoUpdateDuration":5,"subscriptionInfo":{"total":"1"}})",
         "expected a whole number, got a text"},
        {R"({"id":"7","autoUpdateDuration":5,"selectedMap":{"g":1}})",
         "expected a text, got a number"},
        {R"({"id":"7","autoUpdateDuration":5,"unfoldSet":[null]})", "expected a text, got null"},
        {R"({"id":"7","autoUpdateDuration":5,"autoUpdate":"true"})", "expected a flag, got a text"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { (void)Profile::fromJson(object(c.json)); }).toStdString(),
                  c.message)
            << c.json;
}

TEST(ProfileRecord, JsonAndTextForms)
{
    const Profile p = fullProfile();
    EXPECT_EQ(
        p.toJson().toJsonText(),
        QByteArray(
            R"({"id":"1714552200000","label":"Home","currentGroupName":"Proxy",)"
            R"("url":"https://sub.test/link?token=abc","lastUpdateDate":"2024-05-01T08:30:00.000123",)"
            R"("autoUpdateDuration":21600000000,)"
            R"("subscriptionInfo":{"upload":1,"download":2,"total":300,"expire":1735689600},)"
            R"("autoUpdate":false,"selectedMap":{"Proxy":"Tokyo 1","GLOBAL":"DIRECT"},)"
            R"("unfoldSet":["Proxy"]})"));
    EXPECT_EQ(p.toText(),
              QStringLiteral(
                  "Profile(id: 1714552200000, label: Home, currentGroupName: Proxy, url: ******, "
                  "lastUpdateDate: 2024-05-01 08:30:00.000123, autoUpdateDuration: 6:00:00.000000, "
                  "subscriptionInfo: SubscriptionInfo(upload: 1, download: 2, total: 300, "
                  "expire: 1735689600), autoUpdate: false, selectedMap: {Proxy: Tokyo 1, "
                  "GLOBAL: DIRECT}, unfoldSet: {Proxy}, isUpdating: false)"));
    EXPECT_FALSE(p.toText().contains(QStringLiteral("sub.test")));

    Profile bare = Profile::fromJson(object(R"({"id":"9","autoUpdateDuration":86400000000})"));
    EXPECT_TRUE(bare.toText().contains(QStringLiteral(", url: , lastUpdateDate: null, "
                                                      "autoUpdateDuration: 24:00:00.000000,")));
    bare.autoUpdateDuration = std::chrono::microseconds(-1500000);
    EXPECT_TRUE(bare.toText().contains(QStringLiteral("autoUpdateDuration: -0:00:01.500000")));
}

TEST(ProfileRecord, RoundTripIsEqual)
{
    for (const Profile &p :
         {fullProfile(), Profile::fromUrl(QStringLiteral("https://sub.test/x"))}) {
        const Profile back =
            Profile::fromJson(QJsonDocument::fromJson(p.toJson().toJsonText()).object());
        EXPECT_EQ(back, p) << p.toText().toStdString();
        EXPECT_EQ(qHash(back), qHash(p));
    }
    Profile reordered = fullProfile();
    reordered.selectedMap = {{QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")},
                             {QStringLiteral("Proxy"), QStringLiteral("Tokyo 1")}};
    EXPECT_EQ(reordered, fullProfile());
    EXPECT_EQ(qHash(reordered), qHash(fullProfile()));
    reordered.isUpdating = true;
    EXPECT_NE(reordered, fullProfile());
}

TEST(ProfileRecord, IdsFromTheClockStayUnique)
{
    // Profiles made within one millisecond used to share an id, so storing the second one
    // replaced the first.
    QSet<QString> ids;
    qint64 previous = 0;
    for (int i = 0; i < 2000; ++i) {
        const Profile p = Profile::fromUrl(QStringLiteral("https://sub.test/%1").arg(i));
        EXPECT_EQ(p.id.size(), 13);
        const qint64 id = p.id.toLongLong();
        EXPECT_GT(id, previous);
        previous = id;
        ids.insert(p.id);
        EXPECT_EQ(p.autoUpdateDuration, Profile::oneDay);
        EXPECT_TRUE(p.autoUpdate);
    }
    EXPECT_EQ(ids.size(), 2000);
}

TEST(SubscriptionInfoRecord, StoredAndCoreKeys)
{
    const QJsonObject core = object(R"({"Upload":5,"download":7})");
    EXPECT_EQ(SubscriptionInfo::fromCoreJson(core), (SubscriptionInfo{5, 0, 0, 0}));
    EXPECT_EQ(SubscriptionInfo::fromJson(core), (SubscriptionInfo{0, 7, 0, 0}));
    EXPECT_EQ(SubscriptionInfo::fromJson(object(R"({"Upload":5})")), SubscriptionInfo());
    EXPECT_FALSE(SubscriptionInfo::fromCoreJson(QJsonValue(QJsonValue::Null)).has_value());
    EXPECT_EQ(SubscriptionInfo::fromCoreJson(object(R"({"Total":1.5e3})")),
              (SubscriptionInfo{0, 0, 1500, 0}));
    EXPECT_EQ(SubscriptionInfo::fromJson(object(R"({"expire":17.9})")).expire, 17);
    EXPECT_NE(
        errorOf([] { (void)SubscriptionInfo::fromCoreJson(object(R"({"Expire":"never"})")); }),
        QStringLiteral("<no error>"));
    EXPECT_EQ(errorOf([] { (void)SubscriptionInfo::fromJson(object(R"({"total":1e300})")); }),
              QStringLiteral("number out of range: 1e+300"));
    EXPECT_EQ(SubscriptionInfo({1, 2, 3, 4}).toText(),
              QStringLiteral("SubscriptionInfo(upload: 1, download: 2, total: 3, expire: 4)"));
}
