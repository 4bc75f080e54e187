#include "records/connection.h"
#include "records/external_provider.h"
#include "records/fd.h"
#include "records/group.h"
#include "records/invoke_message.h"
#include "records/metadata.h"
#include "records/process_data.h"
#include "records/process_map_item.h"
#include "records/proxy.h"
#include "records/support/record_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

const QByteArray kMetadata =
    R"({"uid":1000.0,"network":"tcp","sourceIP":"10.0.0.2","sourcePort":"51000",)"
    R"("destinationIP":"1.2.3.4","destinationPort":"443","host":"example.com",)"
    R"("process":"app","remoteDestination":"1.2.3.4"})";

// A reader under test: reads the object and gives the record's JSON text back.
using Reader = std::function<QByteArray(const QJsonObject &)>;

template <class R> Reader readerOf()
{
    return [](const QJsonObject &o) { return R::fromJson(o).toJson().toJsonText(); };
}

struct ReadCase
{
    const char *what;
    Reader read;
    QByteArray json;
    const char *expected; // the record written back; nullptr when the read must fail
};

} // namespace

TEST(CoreReportedData, ReadingTable)
{
    const Reader group = readerOf<Group>();
    const Reader proxy = readerOf<Proxy>();
    const Reader connection = readerOf<Connection>();
    const Reader metadata = readerOf<Metadata>();
    const ReadCase cases[] = {
        {"group defaults", group, R"({"type":"URLTest","name":"auto"})",
         R"({"type":"URLTest","all":[],"now":null,"hidden":null,"testUrl":null,"icon":"","name":"auto"})"},
        {"group members", group,
         R"({"type":"Selector","name":"g","now":"a","hidden":false,"testUrl":"https://t",)"
         R"("all":[{"name":"a","type":"Shadowsocks"},{"name":"b","type":"URLTest","now":"a","selected":true}]})",
         R"({"type":"Selector","all":[{"name":"a","type":"Shadowsocks","now":null,"selected":false},)"
         R"({"name":"b","type":"URLTest","now":"a","selected":true}],"now":"a","hidden":false,)"
         R"("testUrl":"https://t","icon":"","name":"g"})"},
        {"group of a node type", group, R"({"type":"Shadowsocks","name":"x"})", nullptr},
        {"group without type", group, R"({"name":"x"})", nullptr},
        {"group without name", group, R"({"type":"Relay"})", nullptr},
        {"group member not an object", group, R"({"type":"Relay","name":"x","all":["a"]})",
         nullptr},
        {"group member without type", group, R"({"type":"Relay","name":"x","all":[{"name":"a"}]})",
         nullptr},
        {"group all as text", group, R"({"type":"Relay","name":"x","all":"a"})", nullptr},
        {"proxy", proxy, R"({"name":"n","type":"Vmess"})",
         R"({"name":"n","type":"Vmess","now":null,"selected":false})"},
        {"proxy without name", proxy, R"({"type":"Vmess"})", nullptr},
        {"metadata", metadata, kMetadata,
         R"({"uid":1000,"network":"tcp","sourceIP":"10.0.0.2","sourcePort":"51000",)"
         R"("destinationIP":"1.2.3.4","destinationPort":"443","host":"example.com",)"
         R"("process":"app","remoteDestination":"1.2.3.4"})"},
        {"metadata port as number", metadata,
         QByteArray(kMetadata).replace(R"("sourcePort":"51000")", R"("sourcePort":51000)"),
         nullptr},
        {"metadata without host", metadata,
         QByteArray(kMetadata).replace(R"("host":"example.com",)", ""), nullptr},
        {"metadata uid too large", metadata,
         QByteArray(kMetadata).replace(R"("uid":1000.0)", R"("uid":1e19)"), nullptr},
        {"connection", connection,
         R"({"id":"c1","upload":1.5,"start":"2024-05-01T08:30:00.123456Z","metadata":)" +
             kMetadata + R"(,"chains":["DIRECT"]})",
         R"({"id":"c1","upload":1.5,"download":null,"start":"2024-05-01T08:30:00.123456Z","metadata":)"
         R"({"uid":1000,"network":"tcp","sourceIP":"10.0.0.2","sourcePort":"51000",)"
         R"("destinationIP":"1.2.3.4","destinationPort":"443","host":"example.com",)"
         R"("process":"app","remoteDestination":"1.2.3.4"},"chains":["DIRECT"]})"},
        {"connection chain not a text", connection,
         R"({"id":"c1","start":"2024-05-01T08:30:00Z","metadata":)" + kMetadata +
             R"(,"chains":[1]})",
         nullptr},
        {"connection bad start", connection,
         R"({"id":"c1","start":"yesterday","metadata":)" + kMetadata + R"(,"chains":[]})", nullptr},
        {"connection without chains", connection,
         R"({"id":"c1","start":"2024-05-01T08:30:00Z","metadata":)" + kMetadata + "}", nullptr},
        {"connection bad metadata", connection,
         R"({"id":"c1","start":"2024-05-01T08:30:00Z","metadata":{},"chains":[]})", nullptr},
    };
    for (const ReadCase &c : cases) {
        QByteArray written;
        const QString error = errorOf([&] { written = c.read(object(c.json)); });
        if (c.expected) {
            EXPECT_EQ(error, QStringLiteral("<no error>")) << c.what;
            EXPECT_EQ(written.toStdString(), c.expected) << c.what;
        } else {
            EXPECT_NE(error, QStringLiteral("<no error>")) << c.what;
        }
    }
    EXPECT_EQ(errorOf([] {
                  (void)Group::fromJson(object(R"({"type":"Shadowsocks","name":"x"})"));
              }).toStdString(),
              "`Shadowsocks` is not one of the supported values: Selector, URLTest, Fallback, "
              "LoadBalance, Relay");
}

TEST(CoreReportedData, EqualityAndRoundTrips)
{
    const Group read = Group::fromJson(object(R"({"type":"Fallback","name":"g"})"));
    const Group readFalse =
        Group::fromJson(object(R"({"type":"Fallback","name":"g","hidden":false})"));
    EXPECT_FALSE(read.hidden.has_value());
    EXPECT_NE(read, readFalse);

    Group ordered{
        GroupType::Selector, {{"a", "T", {}, false}, {"b", "T", {}, false}}, {}, {}, {}, {}, "g"};
    Group reversed = ordered;
    std::swap(reversed.all[0], reversed.all[1]);
    EXPECT_NE(ordered, reversed);
    EXPECT_EQ(Group::fromJson(object(ordered.toJson())), ordered);
    EXPECT_EQ(qHash(Group::fromJson(object(ordered.toJson()))), qHash(ordered));

    const Connection connection = Connection::fromJson(
        object(R"({"id":"c","start":"2024-05-01T08:30:00.5+02:00","metadata":)" + kMetadata +
               R"(,"chains":["a","b"]})"));
    EXPECT_FALSE(connection.upload.has_value());
    EXPECT_FALSE(connection.download.has_value());
    EXPECT_EQ(Connection::fromJson(object(connection.toJson())), connection);
    EXPECT_EQ(Metadata::fromJson(object(kMetadata)).uid, 1000);

    EXPECT_EQ(
        ordered.toText(),
        QStringLiteral("Group(type: GroupType.Selector, all: [Proxy(name: a, type: T, now: null, "
                       "selected: false), Proxy(name: b, type: T, now: null, selected: false)], "
                       "now: null, hidden: null, testUrl: null, icon: , name: g)"));
}

TEST(AndroidServiceMessages, ReadWriteAndText)
{
    const InvokeMessage protect =
        InvokeMessage::fromJson(object(R"({"type":"protect","data":{"id":"1","value":7.0}})"));
    EXPECT_EQ(protect.type, InvokeMessageType::protect);
    const Fd fd = Fd::fromJson(object(protect.data.toJsonText()));
    EXPECT_EQ(fd, (Fd{QStringLiteral("1"), 7}));
    EXPECT_EQ(fd.toText(), QStringLiteral("Fd(id: 1, value: 7)"));
    EXPECT_EQ(fd.toJson().toJsonText(), QByteArray(R"({"id":"1","value":7})"));

    // Data compares deeply; object members in any order.
    EXPECT_EQ(InvokeMessage::fromJson(object(R"({"type":"process","data":{"a":1,"b":[1,2]}})")),
              (InvokeMessage{InvokeMessageType::process,
                             JsonValue::object({{"b", JsonValue::array({1, 2})}, {"a", 1}})}));
    EXPECT_NE(InvokeMessage::fromJson(object(R"({"type":"process","data":[1,2]})")),
              InvokeMessage::fromJson(object(R"({"type":"process","data":[2,1]})")));
    EXPECT_EQ(errorOf([] { (void)InvokeMessage::fromJson(object(R"({"data":1})")); }).toStdString(),
              "A value must be provided. Supported values: protect, process");
    EXPECT_EQ(
        errorOf([] { (void)InvokeMessage::fromJson(object(R"({"type":"kill"})")); }).toStdString(),
        "`kill` is not one of the supported values: protect, process");
    EXPECT_TRUE(InvokeMessage::fromJson(object(R"({"type":"process"})")).data.isNull());
    EXPECT_EQ(
        protect.toText(),
        QStringLiteral("InvokeMessage(type: InvokeMessageType.protect, data: {id: 1, value: 7})"));

    const ProcessData process =
        ProcessData::fromJson(object(R"({"id":"p","metadata":)" + kMetadata + "}"));
    EXPECT_EQ(ProcessData::fromJson(object(process.toJson())), process);
    EXPECT_NE(errorOf([] { (void)ProcessData::fromJson(object(R"({"id":"p"})")); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([] { (void)Fd::fromJson(object(R"({"id":"p","value":"3"})")); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([] { (void)Fd::fromJson(object(R"({"id":"p","value":1e40})")); }),
              QStringLiteral("<no error>"));

    const ProcessMapItem answer{QStringLiteral("p"), QString()};
    EXPECT_EQ(answer.toJson().toJsonText(), QByteArray(R"({"id":"p","value":""})"));
    EXPECT_EQ(answer.toText(), QStringLiteral("ProcessMapItem(id: p, value: )"));
}

TEST(ExternalProviderRecord, ReadsCoreFormAndItsOwnWriting)
{
    const QByteArray core =
        R"({"name":"p","type":"Proxy","count":12.0,"vehicle-type":"HTTP","update-at":"2024-05-01T08:30:00.123456789+08:00",)"
        R"("subscription-info":{"Upload":5,"Download":6,"Total":100,"Expire":1700000000}})";
    const ExternalProvider read = ExternalProvider::fromJson(object(core));
    EXPECT_EQ(read.count, 12);
    EXPECT_FALSE(read.isUpdating);
    EXPECT_FALSE(read.path.has_value());
    ASSERT_TRUE(read.subscriptionInfo.has_value());
    EXPECT_EQ(*read.subscriptionInfo, (SubscriptionInfo{5, 6, 100, 1700000000}));
    EXPECT_EQ(read.updateAt.microsecondsSinceEpoch(), 1714523400123456LL);

    // The writer puts the stored lower-case keys; they read back to the same provider.
    const QByteArray written = read.toJson().toJsonText();
    EXPECT_TRUE(written.contains(
        R"("subscription-info":{"upload":5,"download":6,"total":100,"expire":1700000000})"))
        << written.constData();
    EXPECT_EQ(ExternalProvider::fromJson(object(written)), read);
    EXPECT_EQ(qHash(ExternalProvider::fromJson(object(written))), qHash(read));

    const ExternalProvider bare = ExternalProvider::fromJson(object(
        R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"2024-05-01T08:30:00Z"})"));
    EXPECT_FALSE(bare.subscriptionInfo.has_value());
    EXPECT_TRUE(bare.toJson().toJsonText().contains(R"("subscription-info":null)"));
    EXPECT_EQ(ExternalProvider::fromJson(object(bare.toJson())), bare);
    EXPECT_EQ(bare.toText(),
              QStringLiteral("ExternalProvider(name: p, type: Proxy, path: null, count: 1, "
                             "subscriptionInfo: null, isUpdating: false, vehicleType: File, "
                             "updateAt: 2024-05-01 08:30:00.000Z)"));

    for (
        const char *bad : {
            R"({"type":"Proxy","count":1,"vehicle-type":"File","update-at":"2024-05-01T08:30:00Z"})",
            R"({"name":"p","type":"Proxy","vehicle-type":"File","update-at":"2024-05-01T08:30:00Z"})",
            R"({"name":"p","type":"Proxy","count":1e30,"vehicle-type":"File","update-at":"2024-05-01T08:30:00Z"})",
            R"({"name":"p","type":"Proxy","count":1,"update-at":"2024-05-01T08:30:00Z"})",
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"soon"})",
            // Years whose microseconds no 64-bit count holds fail the read; they never wrap.
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"+999999-01-01T00:00:00Z"})",
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"-999999-01-01T00:00:00Z"})",
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"+300000-01-01T00:00:00"})",
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"2024-05-01T08:30:00Z","subscription-info":"x"})",
            R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"2024-05-01T08:30:00Z","subscription-info":{"Total":"1"}})",
        }) {
        EXPECT_NE(errorOf([&] { (void)ExternalProvider::fromJson(object(bad)); }),
                  QStringLiteral("<no error>"))
            << bad;
    }
    // The far years that still fit are read as they are.
    const ExternalProvider far = ExternalProvider::fromJson(object(
        R"({"name":"p","type":"Proxy","count":1,"vehicle-type":"File","update-at":"+200000-01-01T00:00:00Z"})"));
    EXPECT_EQ(far.updateAt.toQDateTime().date().year(), 200000);
}
