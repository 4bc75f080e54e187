#include "service_api/error_toasts.h"
#include "service_api/installer_version.h"
#include "service_api/overlay_requests.h"
#include "service_api/support/account_fixture.h"
#include "service_api/update_api.h"
#include "service_api/update_checker.h"
#include "service_api/update_controller.h"
#include "service_api/url_policy.h"
#include "support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace talv {
namespace {

using test::AccountTest;
using test::journalHeader;

const QString kLocalVersion = QStringLiteral("1.2.3");
const QString kLatest = QStringLiteral("当前已是最新版本");
const QString kDownloadFailed = QStringLiteral("下载安装包失败");

QString updateFailed(const char *code)
{
    return QStringLiteral("更新失败： [") + QLatin1String(code) + QLatin1Char(']');
}

TEST(InstallerVersion, TheVersionIsTheLastPartOfTheFileNameComparedPartByPartAsNumbers)
{
    const QList<std::pair<QString, std::optional<QString>>> urls{
        {QStringLiteral("https://dl.example/TALVERO_v1-4-2.exe"), QStringLiteral("1.4.2")},
        {QStringLiteral("https://dl.example/TALVERO_beta_v2-0-1.exe"), QStringLiteral("2.0.1")},
        // The query and the fragment are not part of the file name.
        {QStringLiteral("https://dl.example/a_b/TALVERO_v3-1-0.exe?sig=x_y-z#part_2"),
         QStringLiteral("3.1.0")},
        {QStringLiteral("https://dl.example/TALVERO_v1-10-0.msi"), QStringLiteral("1.10.0")},
        {QStringLiteral("https://dl.example/TALVERO_.ex"), std::nullopt},
        {QStringLiteral("https://dl.example/"), std::nullopt},
    };
    for (const auto &[url, version] : urls) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(versionFromInstallerUrl(url), version);
    }

    const QList<std::tuple<const char *, const char *, VersionOrder>> versions{
        {"1.10.0", "1.2.3", VersionOrder::newer}, // numbers, not text
        {"1.2.4", "1.2.3", VersionOrder::newer},
        {"2.0.0", "1.99.99", VersionOrder::newer},
        {"1.2.3", "1.2.3", VersionOrder::notNewer},
        {"1.2.2", "1.2.3", VersionOrder::notNewer},
        {"0.9.9", "1.0.0", VersionOrder::notNewer},
        {"1.2", "1.2.3", VersionOrder::notNewer},
        {"1.2.3.4", "1.2.3", VersionOrder::notNewer},
        {"2.0.0", "2.0", VersionOrder::notNewer},
        {"1.x.3", "1.2.3", VersionOrder::unreadable},
        {"1.2.-4", "1.2.3", VersionOrder::unreadable},
        {"1..3", "1.2.3", VersionOrder::unreadable},
        {"1.2.3", "1.2.3-dev", VersionOrder::unreadable},
    };
    for (const auto &[remote, local, order] : versions) {
        SCOPED_TRACE(std::string(remote) + " vs " + local);
        EXPECT_EQ(compareVersions(QLatin1String(remote), QLatin1String(local)), order);
        EXPECT_EQ(isNewerVersion(QLatin1String(remote), QLatin1String(local)),
                  order == VersionOrder::newer);
    }
}

TEST(InstallerDownloadRules, TheTokenStaysWithTheApisOriginAndRedirectsNeverStepDown)
{
    const QList<std::tuple<const char *, const char *, bool>> origins{
        {"https://api.example/dl/a.exe", "https://api.example/api/v1", true},
        {"https://API.example:443/a.exe", "https://api.example/api/v1", true},
        {"http://127.0.0.1:8080/a.exe", "http://127.0.0.1:8080/api/v1", true},
        {"https://dl.example/a.exe", "https://api.example/api/v1", false},
        {"https://api.example:8443/a.exe", "https://api.example/api/v1", false},
        {"http://api.example/a.exe", "https://api.example/api/v1", false},
        {"http://localhost:8080/a.exe", "http://127.0.0.1:8080/api/v1", false},
    };
    for (const auto &[url, api, same] : origins) {
        SCOPED_TRACE(std::string(url) + " / " + api);
        EXPECT_EQ(isSameOrigin(QUrl(QLatin1String(url)), QUrl(QLatin1String(api))), same);
    }

    const QList<std::tuple<const char *, const char *, bool>> redirects{
        {"https://a.example/x", "https://b.example/y", true},
        {"http://127.0.0.1:1/x", "https://b.example/y", true},
        {"http://127.0.0.1:1/x", "http://localhost:2/y", true},
        {"https://a.example/x", "http://b.example/y", false},
        {"https://a.example/x", "http://127.0.0.1:1/y", false}, // down from https, even locally
        {"http://127.0.0.1:1/x", "http://b.example/y", false},
        {"https://a.example/x", "ftp://b.example/y", false},
        {"https://a.example/x", "file:///tmp/y", false},
    };
    for (const auto &[from, to, allowed] : redirects) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        EXPECT_EQ(isRedirectAllowed(QUrl(QLatin1String(from)), QUrl(QLatin1String(to))), allowed);
    }
}

// An update check against the service peer, with the screens' side played by the test: every
// toast, dialog request and close request is recorded in order.
class UpdateTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        api = std::make_unique<UpdateApi>(*client);
        controller = std::make_unique<UpdateController>();
        m_watch.append(QObject::connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested,
                                        [this](const QString &text) { events << text; }));
        m_watch.append(QObject::connect(&OverlayRequests::instance(),
                                        &OverlayRequests::toastRequested,
                                        [this](const QString &text) { events << text; }));
        QObject::connect(controller.get(), &UpdateController::dialogRequested, controller.get(),
                         [this](UpdateChecker *checker, UpdateDialogForm form, bool force,
                                const QString &url, const QString &version) {
                             events << QStringLiteral("dialog");
                             dialog = Dialog{checker, form, force, url, version};
                         });
        QObject::connect(controller.get(), &UpdateController::closeRequested, controller.get(),
                         [this](const QString &tag) { events << QStringLiteral("close ") + tag; });
        QObject::connect(controller.get(), &UpdateController::closeTopRequested, controller.get(),
                         [this] { events << QStringLiteral("close top"); });
    }
    void TearDown() override
    {
        for (const auto &connection : m_watch)
            QObject::disconnect(connection);
        controller.reset();
        api.reset();
        AccountTest::TearDown();
    }

    void offer(const QString &url, bool force = false)
    {
        peer->account({{"email", kEmail},
                       {"passwd", kPassword},
                       {"version", QJsonObject{{"download_url", url}, {"force_update", force}}}});
    }
    UpdateChecker::Options options(TalvDeviceType type = TalvDeviceType::windows_pc) const
    {
        return {type, kLocalVersion, QStringLiteral("TALVERO Test Publisher"), documents.path()};
    }
    // Runs one check and waits until its result callback ran and the answer was handled.
    void check(TalvDeviceType type = TalvDeviceType::windows_pc)
    {
        checker = new UpdateChecker(*api, *controller, options(type));
        checker->check([this] { events << QStringLiteral("result"); });
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return events.contains(QStringLiteral("result")); }, 10000));
        QTest::qWait(50); // anything that would follow the result
    }
    // Presses "立即升级" on the requested dialog.
    void accept()
    {
        ASSERT_TRUE(dialog.has_value());
        controller->setUpdating(true);
        dialog->checker->startDownload(dialog->url);
    }
    void serveInstaller(const QString &path, const char *kind, int size = 200000)
    {
        // Pieces further apart than the transport's pace of progress reports.
        const QJsonObject answer =
            peer->control(QStringLiteral("installer"),
                          {{"path", path}, {"kind", kind}, {"size", size}, {"piece_ms", 150}});
        ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
    }
    [[nodiscard]] QString installerPath() const
    {
        return documents.path() + QStringLiteral("/TALVERO.exe");
    }
    [[nodiscard]] QStringList documentsEntries() const
    {
        return QDir(documents.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Progress values the controller went through.
    void recordProgress()
    {
        QObject::connect(controller.get(), &UpdateController::changed, controller.get(),
                         [this] { progress << controller->progress(); });
    }

    struct Dialog
    {
        QPointer<UpdateChecker> checker;
        UpdateDialogForm form;
        bool force;
        QString url;
        QString version;
    };

    QTemporaryDir documents;
    std::unique_ptr<UpdateApi> api;
    std::unique_ptr<UpdateController> controller;
    QPointer<UpdateChecker> checker;
    QStringList events;
    std::optional<Dialog> dialog;
    QList<double> progress;

private:
    QList<QMetaObject::Connection> m_watch;
};

TEST_F(UpdateTest, AnOfferIsShownOnlyForANewerVersionAndTheResultCallbackRunsOnceFirst)
{
    signIn();
    struct Case
    {
        QString url;
        bool force;
        QStringList events;
    };
    const QString base = QStringLiteral("https://dl.talvero.example/");
    const QList<Case> cases{
        {base + QStringLiteral("TALVERO_v1-10-0.exe"), false, {"result", "dialog"}},
        {base + QStringLiteral("TALVERO_beta_v2-0-1.exe?t=a_b"), true, {"result", "dialog"}},
        {base + QStringLiteral("TALVERO_v1-2-3.exe"), false, {"result", kLatest}},
        {base + QStringLiteral("TALVERO_v1-2-2.exe"), false, {"result", kLatest}},
        {base + QStringLiteral("TALVERO_v1-2.exe"), false, {"result", kLatest}},
        // A version that cannot be compared shows nothing.
        {base + QStringLiteral("TALVERO_v1-x-3.exe"), false, {"result"}},
        // A name too short to hold a version: the answer is unreadable.
        {base + QStringLiteral("TALVERO_v1"), false, {"result", updateFailed("UP01")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        events.clear();
        dialog.reset();
        ErrorToasts::instance().reset();
        offer(c.url, c.force);
        check();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(events.count(QStringLiteral("result")), 1);
        if (c.events.contains(QStringLiteral("dialog"))) {
            ASSERT_TRUE(dialog.has_value());
            EXPECT_EQ(dialog->force, c.force);
            EXPECT_EQ(dialog->url, c.url);
            EXPECT_EQ(dialog->form, UpdateDialogForm::desktop);
            EXPECT_EQ(dialog->checker, checker);
        } else {
            // Nothing to offer: the check's work is over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 2000));
        }
    }
    EXPECT_EQ(dialog.has_value() ? dialog->version : QString(), QString()); // last case: none
    EXPECT_TRUE(log.count(QStringLiteral("SD:Http获取当前软件版本信息：")) >= 1);
}

TEST_F(UpdateTest, TheDialogFitsTheDeviceForm)
{
    signIn();
    offer(QStringLiteral("https://dl.talvero.example/TALVERO_v9-0-0.exe"));
    const QList<std::pair<TalvDeviceType, UpdateDialogForm>> forms{
        {TalvDeviceType::windows_pc, UpdateDialogForm::desktop},
        {TalvDeviceType::macos_pc, UpdateDialogForm::desktop},
        {TalvDeviceType::tv, UpdateDialogForm::tv},
        {TalvDeviceType::phone, UpdateDialogForm::phone},
        {TalvDeviceType::tablet, UpdateDialogForm::phone},
    };
    for (const auto &[type, form] : forms) {
        dialog.reset();
        events.clear();
        check(type);
        ASSERT_TRUE(dialog.has_value());
        EXPECT_EQ(dialog->form, form);
        EXPECT_EQ(dialog->version, QStringLiteral("9.0.0"));
        // "下次一定": the dialog closes and the check's work is over.
        dialog->checker->release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 2000));
    }
}

TEST_F(UpdateTest, AFailedOrRefusedVersionRequestEndsTheCheckWithUp01OrQuietly)
{
    signIn();
    const QString path = QStringLiteral("/api/v1/user/version/windows");
    struct Case
    {
        const char *name;
        QJsonObject fault;
        bool up01;
    };
    const QList<Case> cases{
        {"ret 0", {{"status", 200}, {"body", R"({"ret":0,"msg":"no"})"}}, false},
        {"status 500", {{"status", 500}}, true},
        {"no force flag",
         {{"status", 200},
          {"body", R"({"ret":1,"data":{"download_url":"https://d/T_v9-0-0.exe"}})"}},
         true},
        {"url not a text",
         {{"status", 200}, {"body", R"({"ret":1,"data":{"download_url":7,"force_update":false}})"}},
         true},
        {"no data", {{"status", 200}, {"body", R"({"ret":1})"}}, true},
        {"not JSON", {{"status", 200}, {"body", "<html>"}, {"content_type", "text/html"}}, true},
        {"connection closed", {{"close", true}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ErrorToasts::instance().reset();
        QJsonObject fault = c.fault;
        fault.insert(QStringLiteral("path"), path);
        fault.insert(QStringLiteral("times"), 10);
        peer->control(QStringLiteral("faults/clear"));
        peer->fault(fault);
        check();
        EXPECT_EQ(events.count(QStringLiteral("result")), 1);
        EXPECT_EQ(events.contains(updateFailed("UP01")), c.up01) << events.join(u'|').toStdString();
        // A network failure also shows the API client's own toast, before both.
        if (c.up01) {
            EXPECT_LT(events.indexOf(QStringLiteral("result")),
                      events.indexOf(updateFailed("UP01")));
        } else {
            EXPECT_EQ(events.size(), 1);
        }
        EXPECT_FALSE(events.contains(QStringLiteral("dialog")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 2000));
    }
}

TEST_F(UpdateTest, AnAcceptedOfferDownloadsWithProgressClosesAtTheEndAndNeverRunsUnsignedCode)
{
    const QString token = signIn();
    const QString url = peer->origin() + QStringLiteral("/dl/TALVERO_v2-0-0.exe");
    serveInstaller(QStringLiteral("/dl/TALVERO_v2-0-0.exe"), "slow");
    offer(url);
    check();
    recordProgress();
    accept();

    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(updateFailed("UP00")); }, 10000))
        << events.join(u'|').toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(std::count_if(progress.begin(), progress.end(),
                            [](double p) { return p > 0.0 && p < 1.0; }),
              3);
    EXPECT_FALSE(controller->updating());
    // Closed by its tag at 100 %, then the installer was refused: nothing can vouch for it here.
    EXPECT_EQ(events.mid(events.indexOf(QStringLiteral("dialog")) + 1),
              (QStringList{QStringLiteral("close update_dialog"), updateFailed("UP00")}));
    EXPECT_EQ(log.count(QStringLiteral("no Authenticode trust check")), 1);
    EXPECT_EQ(log.count(QStringLiteral("ota下载的软件包路径：") + installerPath()), 1);
    EXPECT_EQ(QFileInfo(installerPath()).size(), 200000);
    EXPECT_EQ(documentsEntries(), QStringList{QStringLiteral("TALVERO.exe")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 2000));

    // The installer lies at the API's own address: the token went with it, as did the
    // client's name.
    const QList<QJsonObject> requests = peer->journalFor(QStringLiteral("/dl/TALVERO_v2-0-0.exe"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(journalHeader(requests[0], QStringLiteral("Authorization")),
              QStringLiteral("Bearer ") + token);
    EXPECT_EQ(journalHeader(requests[0], QStringLiteral("User-Agent")),
              QStringLiteral("TalveroApp/1.0.0"));
}

TEST_F(UpdateTest, WithoutALengthTheProgressStaysNegativeAndTheEndClosesTheDialog)
{
    signIn();
    serveInstaller(QStringLiteral("/dl/TALVERO_v2-0-0.exe"), "no_length");
    offer(peer->origin() + QStringLiteral("/dl/TALVERO_v2-0-0.exe"));
    check();
    recordProgress();
    accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(updateFailed("UP00")); }, 10000));
    // Received bytes over a total of -1: zero or below, never reaching the end.
    ASSERT_GE(progress.size(), 5);
    EXPECT_TRUE(std::all_of(progress.begin() + 2, progress.end(), [](double p) {
        return std::signbit(p);
    })) << progress.size();
    EXPECT_LT(progress.last(), -100000);
    // The whole installer arrived: the dialog closed before the installer was tried.
    EXPECT_FALSE(controller->updating());
    EXPECT_EQ(events.mid(events.indexOf(QStringLiteral("dialog")) + 1),
              (QStringList{QStringLiteral("close update_dialog"), updateFailed("UP00")}));
    EXPECT_EQ(QFileInfo(installerPath()).size(), 200000);
}

TEST_F(UpdateTest, AFailedDownloadLeavesNothingThatCouldBeRun)
{
    signIn();
    struct Case
    {
        const char *name;
        const char *kind;
        int status;
        bool redirectAway; // the installer address redirects to plain http elsewhere
    };
    const QList<Case> cases{
        {"cut off halfway", "truncated", 200, false},
        {"not found", "good", 404, false},
        {"redirected off this machine over http", "good", 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        dialog.reset();
        // An installer of an earlier update stays as it was.
        ASSERT_TRUE(test::writeFile(installerPath(), "earlier installer"));
        QString path = QStringLiteral("/dl/TALVERO_v2-0-0.exe");
        peer->control(QStringLiteral("installer"),
                      {{"path", path}, {"kind", c.kind}, {"status", c.status}, {"size", 300000}});
        if (c.redirectAway) {
            path = QStringLiteral("/dl/moved_v2-0-0.exe");
            peer->control(
                QStringLiteral("route"),
                {{"path", path},
                 {"status", 302},
                 {"headers", QJsonObject{{"Location", "http://installer.example/T.exe"}}}});
        }
        offer(peer->origin() + path);
        check();
        accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(kDownloadFailed); }, 10000));
        EXPECT_EQ(events.mid(events.indexOf(QStringLiteral("dialog")) + 1),
                  (QStringList{QStringLiteral("close top"), kDownloadFailed}));
        EXPECT_FALSE(controller->updating());
        EXPECT_EQ(test::readFile(installerPath()), QByteArray("earlier installer"));
        EXPECT_EQ(documentsEntries(), QStringList{QStringLiteral("TALVERO.exe")});
        EXPECT_EQ(log.count(QStringLiteral("no Authenticode trust check")), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 2000));
    }
    // The same without an earlier installer: the path stays empty.
    QFile::remove(installerPath());
    events.clear();
    peer->control(QStringLiteral("installer"),
                  {{"path", "/dl/TALVERO_v2-0-0.exe"}, {"kind", "truncated"}});
    offer(peer->origin() + QStringLiteral("/dl/TALVERO_v2-0-0.exe"));
    check();
    accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(kDownloadFailed); }, 10000));
    EXPECT_TRUE(documentsEntries().isEmpty()) << documentsEntries().join(u' ').toStdString();
}

TEST_F(UpdateTest, TheTokenGoesOnlyToTheApisOriginAlsoAcrossRedirects)
{
    const QString token = signIn();
    const QString other = QStringLiteral("http://localhost:%1").arg(peer->port());
    serveInstaller(QStringLiteral("/dl/TALVERO_v2-0-0.exe"), "good", 1000);
    // The API's origin redirects to another origin, which redirects back to the API's origin.
    peer->control(
        QStringLiteral("route"),
        {{"path", "/dl/first_v2-0-0.exe"},
         {"status", 302},
         {"headers", QJsonObject{{"Location", QString(other + QStringLiteral("/dl/second"))}}}});
    peer->control(QStringLiteral("route"),
                  {{"path", "/dl/second"},
                   {"status", 302},
                   {"headers",
                    QJsonObject{{"Location", QString(peer->origin() +
                                                     QStringLiteral("/dl/TALVERO_v2-0-0.exe"))}}}});
    offer(peer->origin() + QStringLiteral("/dl/first_v2-0-0.exe"));
    check();
    accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(updateFailed("UP00")); }, 10000))
        << events.join(u'|').toStdString() << log.text().toStdString();
    const auto authorization = [&](const char *path) {
        const QList<QJsonObject> requests = peer->journalFor(QLatin1String(path));
        EXPECT_EQ(requests.size(), 1) << path;
        return requests.isEmpty() ? QStringLiteral("(none)")
                                  : journalHeader(requests[0], QStringLiteral("Authorization"));
    };
    EXPECT_EQ(authorization("/dl/first_v2-0-0.exe"), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(authorization("/dl/second"), QString());
    EXPECT_EQ(authorization("/dl/TALVERO_v2-0-0.exe"), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(QFileInfo(installerPath()).size(), 1000);

    // An installer on another host from the start never sees the token.
    peer->clearJournal();
    events.clear();
    ErrorToasts::instance().reset();
    offer(other + QStringLiteral("/dl/TALVERO_v2-0-0.exe"));
    check();
    accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(updateFailed("UP00")); }, 10000))
        << events.join(u'|').toStdString();
    EXPECT_EQ(authorization("/dl/TALVERO_v2-0-0.exe"), QString());
}

TEST_F(UpdateTest, AMissingInstallerIsUp02AndNoInstallerRunsWithoutATrustCheck)
{
    const QString missing = documents.path() + QStringLiteral("/none/TALVERO.exe");
    bool done = false;
    api->runInstallerElevated(missing, QStringLiteral("TALVERO Test Publisher"),
                              [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(events, QStringList{updateFailed("UP02")});
    EXPECT_EQ(log.count(QStringLiteral("错误：文件不存在 - ") + missing), 1);

    ErrorToasts::instance().reset();
    events.clear();
    done = false;
    ASSERT_TRUE(test::writeFile(installerPath(), "MZ"));
    api->runInstallerElevated(installerPath(), QStringLiteral("TALVERO Test Publisher"),
                              [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(events, QStringList{updateFailed("UP00")});
    EXPECT_EQ(log.count(QStringLiteral("no Authenticode trust check")), 1);
}

} // namespace
} // namespace talv
