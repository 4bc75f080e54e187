#include "support/profile_fixture.h"

#include "base/app_path.h"
#include "control/profile_files.h"
#include "service_api/error_toasts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace talv;
using namespace talv::test;

namespace {

const QByteArray goodYaml = "mixed-port: 7890\nproxies:\n  - name: \"香港 01\"\n    type: ss\n";

QJsonArray headerList(std::initializer_list<std::pair<const char *, const char *>> headers)
{
    QJsonArray list;
    for (const auto &[name, value] : headers)
        list.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(value)});
    return list;
}

Profile profileWithId(const QString &id, const QString &url)
{
    Profile profile = Profile::fromUrl(url);
    profile.id = id;
    return profile;
}

} // namespace

TEST_F(ProfileTest, DownloadStoresTheExactBytesWithHeadersAndTheClientsUserAgent)
{
    serve(QStringLiteral("/sub/main"),
          {{"body", QString::fromUtf8(goodYaml)},
           {"content_type", "application/octet-stream"},
           {"headers",
            headerList({{"subscription-userinfo",
                         "upload=1024; download=2048; total=10737418240; expire=1893456000"},
                        {"Content-Disposition", "attachment; filename*=UTF-8''%E4%B8%AD.yaml"}})}});
    const Profile profile = Profile::fromUrl(url(QStringLiteral("/sub/main?token=abc")));
    const qint64 before = DateTime::nowLocal().microsecondsSinceEpoch();

    const Result<Profile> result = update(profile);

    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result->id, profile.id);
    EXPECT_EQ(result->url, profile.url);
    EXPECT_EQ(result->label, QStringLiteral("中.yaml"));
    EXPECT_EQ(result->subscriptionInfo, (SubscriptionInfo{1024, 2048, 10737418240LL, 1893456000}));
    ASSERT_TRUE(result->lastUpdateDate.has_value());
    EXPECT_GE(result->lastUpdateDate->microsecondsSinceEpoch(), before);
    EXPECT_FALSE(result->lastUpdateDate->isUtc());
    EXPECT_EQ(fileOf(profile.id), goodYaml);
    EXPECT_EQ(validatedTexts(), QStringList{QString::fromUtf8(goodYaml)});

    const QList<QJsonObject> requests = requestsFor(QStringLiteral("/sub/main"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(requests[0].value(QStringLiteral("query")).toString(), QStringLiteral("token=abc"));
    EXPECT_EQ(journalHeader(requests[0], QStringLiteral("User-Agent")),
              QStringLiteral("TalveroApp/1.0.0"));
}

TEST_F(ProfileTest, LabelIsKeptElseTakenFromTheFileNameElseTheId)
{
    serve(
        QStringLiteral("/sub/named"),
        {{"preset", "good"},
         {"headers", headerList({{"content-disposition", "attachment; filename=\"plan.yaml\""}})}});
    serve(QStringLiteral("/sub/anonymous"), {{"preset", "good"}});

    Profile labelled = Profile::fromUrl(url(QStringLiteral("/sub/named")));
    labelled.label = QStringLiteral("Home");
    const Profile unlabelled = Profile::fromUrl(url(QStringLiteral("/sub/named")));
    const Profile bare = Profile::fromUrl(url(QStringLiteral("/sub/anonymous")));

    EXPECT_EQ(update(labelled)->label, QStringLiteral("Home"));
    EXPECT_EQ(update(unlabelled)->label, QStringLiteral("plan.yaml"));
    const Result<Profile> fromId = update(bare);
    ASSERT_TRUE(fromId.ok());
    EXPECT_EQ(fromId->label, bare.id);
    // No usage header: the figures are all zero, but present.
    EXPECT_EQ(fromId->subscriptionInfo, SubscriptionInfo{});
}

// Whatever goes wrong between the request and the write, the good file and the record stay.
TEST_F(ProfileTest, AFailedUpdateNeverReplacesAGoodFile)
{
    const QByteArray oversize = QByteArray("# padding\n").repeated(2000); // 20000 bytes
    struct Case
    {
        const char *name;
        QJsonObject route;
        QJsonObject coreScript;
        QString expectedError; // a part of the error text
    };
    const QList<Case> cases = {
        {"error page", {{"preset", "error_page"}}, {}, QStringLiteral("status 502")},
        {"not found with a YAML body",
         {{"preset", "good"}, {"status", 404}},
         {},
         QStringLiteral("status 404")},
        {"slow answer", {{"preset", "good"}, {"delay_ms", 3000}}, {}, QStringLiteral("timed out")},
        {"body dribbling past the limit",
         {{"preset", "good"}, {"dribble_ms", 300}},
         {},
         QStringLiteral("timed out")},
        {"oversize with a length",
         {{"body", QString::fromUtf8(oversize)}},
         {},
         QStringLiteral("larger than")},
        {"oversize, chunked",
         {{"body", QString::fromUtf8(oversize)}, {"chunked", true}},
         {},
         QStringLiteral("larger than")},
        {"rejected by the core",
         {{"preset", "bad_yaml"}},
         // The first validation (of the good content) passes, the next one is refused.
         {{"methods",
           QJsonObject{{"validateConfig",
                        QJsonArray{QJsonObject{{"data", ""}},
                                   QJsonObject{{"data", "yaml: line 1: did not find expected "
                                                        "',' or ']'"}}}}}}},
         QStringLiteral("did not find expected")},
        {"not UTF-8", {{"body_hex", "6d6f64653a20ff0a"}}, {}, QStringLiteral("not UTF-8")},
        // A core may accept these, but they would replace the profile with nothing.
        {"empty body", {{"body", ""}}, {}, QStringLiteral("holds no profile")},
        {"only blank lines", {{"body", "\n  \r\n\t\n"}}, {}, QStringLiteral("holds no profile")},
        {"only comments",
         {{"body", "# nothing here yet\n  # come back later\n\n"}},
         {},
         QStringLiteral("holds no profile")},
        // A header sent twice reaches the client joined with ", ", which could read as one value.
        {"usage header sent twice",
         {{"preset", "good"},
          {"headers", headerList({{"subscription-userinfo", "upload=1; download=2"},
                                  {"subscription-userinfo", "upload=3; download=4"}})}},
         {},
         QStringLiteral("more than one value")},
        {"file name header sent twice",
         {{"preset", "good"},
          {"headers", headerList({{"content-disposition", "attachment; filename=\"a.yaml\""},
                                  {"content-disposition", "attachment; filename=\"b.yaml\""}})}},
         {},
         QStringLiteral("more than one value")},
        {"usage header with a trailing ';'",
         {{"preset", "good"}, {"headers", headerList({{"subscription-userinfo", "upload=1;"}})}},
         {},
         QStringLiteral("subscription-userinfo")},
    };
    timings().profileDownloadTimeout = Timings::scaled(0.05).profileDownloadTimeout; // 1.5 s
    profileSettings().maxBodyBytes = 16 * 1024;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startCore(c.coreScript);
        serve(QStringLiteral("/sub/p"), {{"preset", "good"}});
        const Profile profile = profileWithId(QStringLiteral("p1"), url(QStringLiteral("/sub/p")));
        const Result<Profile> good = update(profile);
        ASSERT_TRUE(good.ok()) << good.error().message.toStdString();
        const QByteArray goodFile = fileOf(QStringLiteral("p1"));
        ASSERT_NE(goodFile, "<missing>");

        serve(QStringLiteral("/sub/p"), c.route);
        ErrorToasts::instance().reset();
        QSignalSpy toasts(&ErrorToasts::instance(), &ErrorToasts::toastRequested);
        const Result<Profile> failed = update(*good);

        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(failed.error().message.contains(c.expectedError))
            << failed.error().message.toStdString();
        EXPECT_FALSE(failed.error().message.contains(QStringLiteral("127.0.0.1")))
            << "no address in errors";
        EXPECT_EQ(fileOf(QStringLiteral("p1")), goodFile);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("订阅失败：SB02"));
        // Nothing half-written is left beside the file.
        EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files),
                  QStringList{QStringLiteral("p1.yaml")});
    }
}

// A body without a length is taken in pieces, and the transfer waits while a piece is unread:
// it stops near the cap even while the UI thread is too busy to read, instead of the network
// layer taking in the whole body meanwhile.
TEST_F(ProfileTest, AStreamedBodyStopsNearTheCap)
{
    const qint64 cap = qint64(1) << 20;
    profileSettings().maxBodyBytes = cap;
    const qint64 bodyBytes = qint64(256) << 20;
    serve(QStringLiteral("/sub/big"), {{"stream_bytes", double(bodyBytes)}, {"chunked", true}});

    QTimer busy; // the UI thread busy for 200 ms at a time
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(200); });
    busy.start();
    const Result<Profile> result =
        update(profileWithId(QStringLiteral("b1"), url(QStringLiteral("/sub/big"))));
    busy.stop();

    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("larger than")))
        << result.error().message.toStdString();
    const qint64 sent =
        qint64(peer.control(QStringLiteral("subscription/sent"), {{"path", "/sub/big"}})
                   .value(QStringLiteral("sent"))
                   .toDouble());
    // The cap, the reply's read buffer and what the two ends' sockets hold, nothing like the body.
    EXPECT_GT(sent, cap);
    EXPECT_LT(sent, cap + (qint64(16) << 20)) << sent << " bytes went out";
    EXPECT_EQ(fileOf(QStringLiteral("b1")), "<missing>");
}

// A validation that the core never answers is no acceptance: the good file stays.
TEST_F(ProfileTest, ContentTheCoreGaveNoVerdictOnIsNotStored)
{
    startCore({{"methods",
                QJsonObject{{"validateConfig", QJsonArray{QJsonObject{{"data", ""}},
                                                          QJsonObject{{"no_answer", true}}}}}}});
    serve(QStringLiteral("/sub/v"), {{"preset", "good"}});
    const Profile profile = profileWithId(QStringLiteral("v1"), url(QStringLiteral("/sub/v")));
    ASSERT_TRUE(update(profile).ok());
    const QByteArray goodFile = fileOf(QStringLiteral("v1"));

    serve(QStringLiteral("/sub/v"), {{"body", "<html>portal</html>\n"}});
    timings().coreRequestTimeout = std::chrono::milliseconds(300);
    const Result<Profile> unjudged = update(profile);
    ASSERT_FALSE(unjudged.ok());
    EXPECT_TRUE(unjudged.error().message.contains(QStringLiteral("no verdict")))
        << unjudged.error().message.toStdString();
    EXPECT_EQ(fileOf(QStringLiteral("v1")), goodFile);
}

// The disk fills up between the download and the file: the update fails as any other, and the
// good file keeps every byte (the new one is not renamed over it half-written).
TEST_F(ProfileTest, AFullDiskKeepsTheGoodFileAndTheUpdateFails)
{
    serve(QStringLiteral("/sub/full"), {{"preset", "good"}});
    const Profile profile = profileWithId(QStringLiteral("full"), url(QStringLiteral("/sub/full")));
    const Result<Profile> good = update(profile);
    ASSERT_TRUE(good.ok()) << good.error().message.toStdString();
    const QByteArray goodFile = fileOf(QStringLiteral("full"));

    serve(QStringLiteral("/sub/full"), {{"body", "mixed-port: 7891\nproxies: []\n"}});
    for (const rlim_t room : {rlim_t(0), rlim_t(8)}) {
        SCOPED_TRACE(room);
        ErrorToasts::instance().reset();
        QSignalSpy toasts(&ErrorToasts::instance(), &ErrorToasts::toastRequested);
        Result<Profile> failed = Result<Profile>::failure(QString());
        {
            FileSizeLimit full(room);
            failed = update(*good);
        }
        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(
            failed.error().message.contains(QStringLiteral("cannot write the profile file")))
            << failed.error().message.toStdString();
        EXPECT_EQ(fileOf(QStringLiteral("full")), goodFile);
        EXPECT_EQ(toasts.size(), 1);
        EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files),
                  QStringList{QStringLiteral("full.yaml")});
    }
}

// Profiles hold the nodes' passwords: the files, their folder and the home folder are their
// owner's only, whatever the process's file mode mask allows.
TEST_F(ProfileTest, ProfilesAreReadableByTheirOwnerOnly)
{
    const mode_t savedMask = ::umask(022);
    serve(QStringLiteral("/sub/own"), {{"preset", "good"}});
    const Profile written = profileWithId(QStringLiteral("own"), url(QStringLiteral("/sub/own")));
    const Profile created = profileWithId(QStringLiteral("empty"), QString());
    const bool updated = update(written).ok();
    const bool made = ProfileFiles::getFile(created).ok();
    ::umask(savedMask);
    ASSERT_TRUE(updated);
    ASSERT_TRUE(made);

    const auto modeOf = [](const QString &path) {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(home + QStringLiteral("/profiles/own.yaml")), 0600u);
    EXPECT_EQ(modeOf(home + QStringLiteral("/profiles/empty.yaml")), 0600u);
    EXPECT_EQ(modeOf(home + QStringLiteral("/profiles")), 0700u);
    EXPECT_EQ(modeOf(home), 0700u);
}

// The first import can come while the core is still on its way: it waits for the core to be
// connected and initialised, and the verdict's time runs from the moment the core is asked.
TEST_F(ProfileTest, AnImportDuringStartUpWaitsForTheInitialisedCore)
{
    timings().coreRequestTimeout = std::chrono::milliseconds(300);
    const QString scriptPath = dir.filePath(QStringLiteral("slow-core.json"));
    ASSERT_TRUE(writeFile(scriptPath, R"({"connect_delay_ms": 900})"));
    qputenv("TALV_CORE_SCRIPT", scriptPath.toLocal8Bit());
    QFile::remove(dir.filePath(QStringLiteral("core-journal.jsonl")));
    updater.reset();
    validator.reset();
    core.reset();
    CoreServiceOptions options;
    options.corePath = QStringLiteral(TALV_CORE_PEER);
    core = std::make_unique<CoreService>(std::move(options));
    validator = std::make_unique<CoreProfileValidator>(core.get());
    updater = std::make_unique<ProfileUpdater>(&network, validator.get());

    serve(QStringLiteral("/sub/first"), {{"preset", "good"}});
    std::optional<Result<Profile>> imported;
    updater->update(profileWithId(QStringLiteral("first"), url(QStringLiteral("/sub/first"))),
                    &network, [&](const Result<Profile> &result) { imported = result; });
    // Start-up's initialisation, made after the import began.
    QTimer::singleShot(100, &network, [&] { core->initClash(dir.path()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return imported.has_value(); }, 20000));
    ASSERT_TRUE(imported->ok()) << imported->error().message.toStdString();
    EXPECT_FALSE(fileOf(QStringLiteral("first")).isEmpty());

    QStringList methods;
    for (const QJsonObject &request :
         coreRequests(dir.filePath(QStringLiteral("core-journal.jsonl"))))
        methods << request.value(QStringLiteral("method")).toString();
    EXPECT_EQ(methods,
              (QStringList{QStringLiteral("initClash"), QStringLiteral("validateConfig")}));

    // A core that never comes judges nothing: the import fails and stores nothing.
    core.reset();
    CoreServiceOptions missing;
    missing.corePath = dir.filePath(QStringLiteral("no-such-core"));
    core = std::make_unique<CoreService>(std::move(missing));
    validator = std::make_unique<CoreProfileValidator>(core.get());
    updater = std::make_unique<ProfileUpdater>(&network, validator.get());
    const Result<Profile> unjudged =
        update(profileWithId(QStringLiteral("second"), url(QStringLiteral("/sub/first"))));
    EXPECT_FALSE(unjudged.ok());
    EXPECT_EQ(fileOf(QStringLiteral("second")), "<missing>");
}

TEST_F(ProfileTest, ADownloadThatBringsNoAnswerFails)
{
    // A port that refuses, and one whose connects never complete (caught by the time limit).
    timings().profileDownloadTimeout = Timings::scaled(0.02).profileDownloadTimeout; // 600 ms
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 refusing = closed.serverPort();
    closed.close();
    const QStringList urls = {
        QStringLiteral("http://127.0.0.1:%1/sub").arg(refusing),
        QStringLiteral("http://127.0.0.1:%1/sub").arg(peer.blackHolePort()),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("not an address"),
        QString(),
    };
    for (const QString &address : urls) {
        const Result<Profile> result = update(profileWithId(QStringLiteral("p2"), address));
        EXPECT_FALSE(result.ok()) << address.toStdString();
        EXPECT_EQ(fileOf(QStringLiteral("p2")), "<missing>") << address.toStdString();
    }
    EXPECT_TRUE(validatedTexts().isEmpty());
}

TEST_F(ProfileTest, TheFileIsReplacedWholeNotRewrittenInPlace)
{
    serve(QStringLiteral("/sub/a"), {{"body", "first: 1\n"}});
    const Profile profile = profileWithId(QStringLiteral("atomic"), url(QStringLiteral("/sub/a")));
    ASSERT_TRUE(update(profile).ok());
    const QString file = home + QStringLiteral("/profiles/atomic.yaml");
    // A second name for the old file: an in-place rewrite would change what it shows.
    const QString oldName = dir.filePath(QStringLiteral("old-link.yaml"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(oldName).constData()),
              0);

    serve(QStringLiteral("/sub/a"), {{"body", "second: 2\n"}});
    ASSERT_TRUE(update(profile).ok());

    EXPECT_EQ(readFile(file), "second: 2\n");
    EXPECT_EQ(readFile(oldName), "first: 1\n");
    EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files),
              QStringList{QStringLiteral("atomic.yaml")});

    // A write that cannot complete (the name is taken by a folder) leaves nothing behind.
    const Profile blocked = profileWithId(QStringLiteral("blocked"), url(QStringLiteral("/sub/a")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/profiles/blocked.yaml")));
    EXPECT_FALSE(update(blocked).ok());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/profiles/blocked.yaml")).isDir());
    EXPECT_EQ(QDir(home + QStringLiteral("/profiles")).entryList(QDir::Files),
              QStringList{QStringLiteral("atomic.yaml")});
}

TEST_F(ProfileTest, AnIdThatIsNoPlainNameIsRefusedBeforeAnythingHappens)
{
    serve(QStringLiteral("/sub/id"), {{"preset", "good"}});
    const QString outside = dir.filePath(QStringLiteral("escaped"));
    const QStringList ids = {QString(),
                             QStringLiteral(".."),
                             QStringLiteral("../escaped"),
                             QStringLiteral("../../escaped"),
                             QStringLiteral("a/b"),
                             QStringLiteral("a\\b"),
                             QStringLiteral("C:x"),
                             QStringLiteral("a.b"),
                             QStringLiteral("with space"),
                             QStringLiteral("中文"),
                             QString::fromUtf16(u"a\0b", 3)};
    for (const QString &id : ids) {
        const Profile profile = profileWithId(id, url(QStringLiteral("/sub/id")));
        EXPECT_FALSE(update(profile).ok()) << id.toStdString();
        EXPECT_FALSE(ProfileFiles::path(profile).ok()) << id.toStdString();
        EXPECT_FALSE(ProfileFiles::getFile(profile).ok()) << id.toStdString();
        EXPECT_FALSE(ProfileFiles::write(profile, "x").ok()) << id.toStdString();
        EXPECT_THROW((void)AppPath::profileFile(id), PathError) << id.toStdString();
    }
    EXPECT_TRUE(requestsFor(QStringLiteral("/sub/id")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".yaml")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/profiles")));

    for (const QString &id : {QStringLiteral("1718000000000"), QStringLiteral("my-profile_2")})
        EXPECT_TRUE(update(profileWithId(id, url(QStringLiteral("/sub/id")))).ok())
            << id.toStdString();
}

TEST_F(ProfileTest, CheckDownloadsOnlyAMissingOrEmptyFile)
{
    serve(QStringLiteral("/sub/c"), {{"preset", "good"}});
    const auto check = [&](const Profile &profile) {
        return awaitResult<Result<>>([&](auto done) { updater->check(profile, &network, done); });
    };

    // Reading the time of a missing file leaves an empty one; check still downloads.
    const Profile profile = profileWithId(QStringLiteral("c1"), url(QStringLiteral("/sub/c")));
    const Result<qint64> created = ProfileFiles::fileModified(profile);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(fileOf(QStringLiteral("c1")), QByteArray());
    EXPECT_TRUE(succeeded(check(profile)));
    EXPECT_EQ(requestsFor(QStringLiteral("/sub/c")).size(), 1);
    EXPECT_FALSE(fileOf(QStringLiteral("c1")).isEmpty());
    const Result<qint64> written = ProfileFiles::fileModified(profile);
    ASSERT_TRUE(written.ok());
    EXPECT_GE(*written, *created);

    // With content in place nothing is fetched; without a url nothing can be.
    EXPECT_TRUE(succeeded(check(profile)));
    EXPECT_TRUE(succeeded(check(profileWithId(QStringLiteral("c2"), QString()))));
    EXPECT_EQ(requestsFor(QStringLiteral("/sub/c")).size(), 1);
    EXPECT_FALSE(ProfileFiles::exists(profileWithId(QStringLiteral("c2"), QString())));

    // A failing download reaches the caller.
    serve(QStringLiteral("/sub/c"), {{"preset", "error_page"}});
    const ErrorOutcome failed =
        check(profileWithId(QStringLiteral("c3"), url(QStringLiteral("/sub/c"))));
    EXPECT_TRUE(errorOf(failed).contains(QStringLiteral("status 502")));
}
