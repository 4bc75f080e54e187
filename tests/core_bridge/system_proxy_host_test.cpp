#include "core_bridge/method_channel.h"
#include "core_bridge/system_proxy_host.h"
#include "core_bridge/system_proxy_plugin.h"

#include "support/simulated_system_proxy.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using talv::test::SimulatedSystem;
using talv::test::SimulatedSystemProxy;

namespace {

QStringList &captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured().append(message);
}

// Answers of the host, in the order they arrive.
struct Answers
{
    QList<bool> values;

    SystemProxyHost::Answer next()
    {
        return [this](bool ok) { values.append(ok); };
    }
    // Waits for the answer number `count` and gives it.
    bool waitFor(qsizetype count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return values.size() >= count; }, 10000));
        return values.size() >= count && values.at(count - 1);
    }
};

class SystemProxyHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        system->markerFile = markerFile();
        captured().clear();
        previousHandler = qInstallMessageHandler(capture);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    QString markerFile() const { return dir.filePath(SystemProxyHost::markerFileName); }

    // One run of the client: a new backend over the same system.
    std::unique_ptr<SystemProxyHost> newRun()
    {
        return std::make_unique<SystemProxyHost>(std::make_unique<SimulatedSystemProxy>(system),
                                                 markerFile());
    }

    bool logged(const QString &part) const
    {
        return std::any_of(captured().cbegin(), captured().cend(),
                           [&](const QString &line) { return line.contains(part); });
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulatedSystem> system = std::make_shared<SimulatedSystem>();
    Answers answers;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// The desktop connect: the before-start step on 9001, the run on the mixed port, then off. The
// user's own proxy is saved once, before anything changes, and comes back.
TEST_F(SystemProxyHostTest, SwitchingOffGivesBackTheUsersOwnProxy)
{
    system->proxy = "corp.example:3128";
    auto host = newRun();
    host->startProxy(9001, {QStringLiteral("127.0.0.1")}, nullptr, answers.next());
    host->startProxy(7790, {QStringLiteral("localhost"), QStringLiteral("*.lan")}, nullptr,
                     answers.next());
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(system->proxy, "127.0.0.1:7790");
    EXPECT_EQ(system->bypass, (std::vector<std::string>{"localhost", "*.lan"}));
    // The marker holds the user's settings before the proxy changed.
    EXPECT_EQ(system->markerAtApply, (QList<bool>{true, true}));
    const QJsonObject marker = QJsonDocument::fromJson(test::readFile(markerFile())).object();
    EXPECT_EQ(marker.value(QStringLiteral("saved")).toString(),
              QStringLiteral("simulated:corp.example:3128"));

    host->stopProxy(nullptr, answers.next());
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(system->proxy, "corp.example:3128");
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
    EXPECT_EQ(system->calls,
              (QStringList{QStringLiteral("save"), QStringLiteral("apply 9001 127.0.0.1"),
                           QStringLiteral("apply 7790 localhost,*.lan"),
                           QStringLiteral("restore corp.example:3128")}));

    // Switching off again, as the run state's own StopProxy does, changes nothing.
    system->proxy = "user changed it meanwhile";
    host->stopProxy(nullptr, answers.next());
    EXPECT_TRUE(answers.waitFor(4));
    EXPECT_EQ(system->proxy, "user changed it meanwhile");
    EXPECT_EQ(system->calls.size(), 4);
}

// A run that dies with the proxy on: the next run gives the user's settings back, whether its
// first request is the start-up restore, a switch-off or another switch-on.
TEST_F(SystemProxyHostTest, NextRunRepairsWhatACrashedRunLeftOn)
{
    const std::vector<std::function<void(SystemProxyHost &, Answers &)>> nextRunFirstRequests{
        [](SystemProxyHost &host, Answers &a) { host.restoreLeftover(nullptr, a.next()); },
        [](SystemProxyHost &host, Answers &a) { host.stopProxy(nullptr, a.next()); },
        [](SystemProxyHost &host, Answers &a) {
            host.startProxy(7791, {}, nullptr, a.next());
            host.stopProxy(nullptr, a.next());
        },
    };
    for (size_t i = 0; i < nextRunFirstRequests.size(); ++i) {
        SCOPED_TRACE(i);
        system->proxy = "corp.example:3128";
        system->calls.clear();
        Answers crashed;
        {
            auto run = newRun();
            run->startProxy(7790, {}, nullptr, crashed.next());
            ASSERT_TRUE(crashed.waitFor(1));
            // The run ends here without switching off.
        }
        ASSERT_EQ(system->proxy, "127.0.0.1:7790");
        ASSERT_TRUE(QFileInfo::exists(markerFile()));

        Answers next;
        auto run = newRun();
        nextRunFirstRequests[i](*run, next);
        run->waitForIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !next.values.isEmpty(); }, 10000));
        EXPECT_FALSE(next.values.contains(false));
        EXPECT_EQ(system->proxy, "corp.example:3128");
        EXPECT_FALSE(QFileInfo::exists(markerFile()));
        EXPECT_EQ(system->calls.count(QStringLiteral("save")), 1)
            << system->calls.join('|').toStdString();
    }
}

TEST_F(SystemProxyHostTest, StartUpWithNothingLeftOverTouchesNothing)
{
    system->proxy = "corp.example:3128";
    auto host = newRun();
    host->restoreLeftover(nullptr, answers.next());
    EXPECT_TRUE(answers.waitFor(1));
    EXPECT_TRUE(system->calls.isEmpty());
    EXPECT_EQ(system->proxy, "corp.example:3128");
}

TEST_F(SystemProxyHostTest, FailuresNeverLeaveTheProxyOnWithoutAWayBack)
{
    system->proxy = "corp.example:3128";
    auto host = newRun();

    // Settings that cannot be read are never replaced: they could not be given back.
    system->refuseRead = true;
    host->startProxy(7790, {}, nullptr, answers.next());
    EXPECT_FALSE(answers.waitFor(1));
    EXPECT_EQ(system->calls, QStringList{QStringLiteral("save")});
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
    EXPECT_TRUE(logged(QStringLiteral("cannot read the current settings")));
    system->refuseRead = false;

    // A refused switch-on puts back what it may have changed.
    system->refuseWrite = true;
    system->calls.clear();
    host->startProxy(7790, {}, nullptr, answers.next());
    EXPECT_FALSE(answers.waitFor(2));
    EXPECT_EQ(system->calls, (QStringList{QStringLiteral("save"), QStringLiteral("apply 7790 "),
                                          QStringLiteral("restore corp.example:3128")}));
    // ... and when that fails as well, the saved settings stay for the next try.
    EXPECT_TRUE(QFileInfo::exists(markerFile()));
    host->stopProxy(nullptr, answers.next());
    EXPECT_FALSE(answers.waitFor(3));
    EXPECT_TRUE(QFileInfo::exists(markerFile()));

    system->refuseWrite = false;
    host->stopProxy(nullptr, answers.next());
    EXPECT_TRUE(answers.waitFor(4));
    EXPECT_EQ(system->proxy, "corp.example:3128");
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
}

// The marker is what brings the user's settings back after a crash: when it cannot be written
// whole, the proxy is not switched on, and a marker an earlier run left stays as it was.
TEST_F(SystemProxyHostTest, AMarkerThatCannotBeWrittenKeepsTheProxyOff)
{
    system->proxy = "corp.example:3128";
    {
        auto host = newRun();
        test::FileSizeLimit full(0);
        host->startProxy(7790, {}, nullptr, answers.next());
        EXPECT_FALSE(answers.waitFor(1));
    }
    EXPECT_EQ(system->proxy, "corp.example:3128");
    EXPECT_EQ(system->calls, QStringList{QStringLiteral("save")});
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
    EXPECT_TRUE(logged(QStringLiteral("would not come back")));

    // A crashed run's marker survives a run that cannot write.
    {
        Answers crashed;
        auto run = newRun();
        run->startProxy(7790, {}, nullptr, crashed.next());
        ASSERT_TRUE(crashed.waitFor(1));
    }
    const QByteArray leftOver = test::readFile(markerFile());
    ASSERT_FALSE(leftOver.isEmpty());
    EXPECT_EQ(QFileInfo(markerFile()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser)
        << "the marker is its owner's only";
    {
        auto host = newRun();
        Answers run;
        test::FileSizeLimit full(1);
        // The same port: the saved settings come from the marker, nothing is written.
        host->startProxy(7790, {}, nullptr, run.next());
        EXPECT_TRUE(run.waitFor(1));
        // Another port must be in the marker before the system points at it.
        host->startProxy(7791, {}, nullptr, run.next());
        EXPECT_FALSE(run.waitFor(2));
        host->waitForIdle();
    }
    EXPECT_EQ(system->proxy, "127.0.0.1:7790");
    EXPECT_EQ(test::readFile(markerFile()), leftOver);
}

// After a crash the user may set a proxy of their own before the next run: that choice is newer
// than the settings the marker saved, and stays.
TEST_F(SystemProxyHostTest, ANewerChoiceOfTheUserIsNeverOverwrittenByALeftOver)
{
    const std::vector<std::function<void(SystemProxyHost &, Answers &)>> nextRunFirstRequests{
        [](SystemProxyHost &host, Answers &a) { host.restoreLeftover(nullptr, a.next()); },
        [](SystemProxyHost &host, Answers &a) { host.stopProxy(nullptr, a.next()); },
        [](SystemProxyHost &host, Answers &a) {
            host.startProxy(7790, {}, nullptr, a.next());
            host.stopProxy(nullptr, a.next());
        },
    };
    for (size_t i = 0; i < nextRunFirstRequests.size(); ++i) {
        SCOPED_TRACE(i);
        system->proxy = "corp.example:3128";
        {
            Answers crashed;
            auto run = newRun();
            run->startProxy(7790, {}, nullptr, crashed.next());
            run->startProxy(7792, {}, nullptr, crashed.next()); // the marker follows the port
            ASSERT_TRUE(crashed.waitFor(2));
        }
        ASSERT_TRUE(QFileInfo::exists(markerFile()));
        system->proxy = "home.example:8080"; // the user's new choice, by hand
        system->calls.clear();

        Answers next;
        auto run = newRun();
        nextRunFirstRequests[i](*run, next);
        run->waitForIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !next.values.isEmpty(); }, 10000));
        EXPECT_FALSE(next.values.contains(false));
        EXPECT_EQ(system->proxy, "home.example:8080");
        EXPECT_FALSE(system->calls.contains(QStringLiteral("restore corp.example:3128")))
            << system->calls.join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(markerFile()));
    }

    // While the proxy still points at the crashed run's port, the saved settings come back.
    {
        Answers crashed;
        auto run = newRun();
        system->proxy = "corp.example:3128";
        run->startProxy(7792, {}, nullptr, crashed.next());
        ASSERT_TRUE(crashed.waitFor(1));
    }
    Answers next;
    auto run = newRun();
    run->restoreLeftover(nullptr, next.next());
    EXPECT_TRUE(next.waitFor(1));
    EXPECT_EQ(system->proxy, "corp.example:3128");
}

TEST_F(SystemProxyHostTest, PortsOutsideTheRangeAreRefusedUntouched)
{
    auto host = newRun();
    const QList<qint64> ports{0, -1, 65536, qint64(1) << 40};
    for (const qint64 port : ports)
        host->startProxy(port, {}, nullptr, answers.next());
    host->startProxy(65535, {}, nullptr, answers.next());
    ASSERT_TRUE(answers.waitFor(ports.size() + 1));
    EXPECT_EQ(answers.values.count(false), ports.size());
    EXPECT_EQ(system->calls, (QStringList{QStringLiteral("save"), QStringLiteral("apply 65535 ")}));
}

TEST_F(SystemProxyHostTest, AnUnreadableMarkerIsDroppedAndTheCurrentSettingsSaved)
{
    for (const QByteArray &content :
         {QByteArray("not json"), QByteArray(R"({"backend":"WinINet","saved":"x"})"),
          QByteArray(R"({"backend":"simulated","saved":7})")}) {
        ASSERT_TRUE(test::writeFile(markerFile(), content));
        system->proxy = "corp.example:3128";
        system->calls.clear();
        auto host = newRun();
        Answers run;
        host->startProxy(7790, {}, nullptr, run.next());
        host->stopProxy(nullptr, run.next());
        EXPECT_TRUE(run.waitFor(1));
        EXPECT_TRUE(run.waitFor(2));
        EXPECT_EQ(system->proxy, "corp.example:3128") << content.toStdString();
        EXPECT_EQ(system->calls.first(), QStringLiteral("save"));
        EXPECT_TRUE(logged(QStringLiteral("unreadable marker")));
    }
}

TEST_F(SystemProxyHostTest, WithoutABackendEveryRequestAnswersFalseAndSaysWhy)
{
    SystemProxyHost host(nullptr, markerFile());
    host.startProxy(7790, {}, nullptr, answers.next());
    host.stopProxy(nullptr, answers.next());
    host.restoreLeftover(nullptr, answers.next());
    answers.waitFor(3);
    EXPECT_EQ(answers.values, (QList<bool>{false, false, false}));
    EXPECT_TRUE(logged(QStringLiteral("no proxy setting that the client can switch")));
    EXPECT_FALSE(QFileInfo::exists(markerFile()));
}

// Requests made without waiting run in the order they were made: the last one decides.
TEST_F(SystemProxyHostTest, RequestsRunInTheOrderMade)
{
    auto host = newRun();
    for (int i = 0; i < 20; ++i) {
        host->startProxy(7000 + i, {}, nullptr, answers.next());
        if (i % 3 == 0)
            host->stopProxy(nullptr, answers.next());
    }
    host->waitForIdle();
    ASSERT_TRUE(answers.waitFor(27));
    EXPECT_EQ(system->proxy, "127.0.0.1:7019");
    EXPECT_EQ(system->calls.last(), QStringLiteral("apply 7019 "));
}

// The application's facade through the channel "proxy" to the plugin.
TEST_F(SystemProxyHostTest, TheChannelCarriesStartAndStopToThePlugin)
{
    SystemProxyPlugin::setDesktopForm(true);
    system->proxy = "corp.example:3128";
    auto host = newRun();
    host->registerOnChannel();
    SystemProxyPlugin &plugin = *SystemProxyPlugin::instance();
    QList<std::optional<bool>> replies;
    const auto record = [&](std::optional<bool> answer) { replies.append(answer); };

    plugin.startProxy(7790, {QStringLiteral("127.0.0.1"), QStringLiteral("\u4e2d.cn")}, nullptr,
                      record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == 1; }, 10000));
    EXPECT_EQ(replies.at(0), std::optional<bool>(true));
    EXPECT_EQ(system->calls.last(), QStringLiteral("apply 7790 127.0.0.1,\u4e2d.cn"));

    plugin.stopProxy(nullptr, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == 2; }, 10000));
    EXPECT_EQ(replies.at(1), std::optional<bool>(true));
    EXPECT_EQ(system->proxy, "corp.example:3128");

    // Malformed calls fail on the channel: the facade answers none and logs why.
    const MethodChannel channel(QLatin1String(SystemProxyHost::channelName));
    const QList<QVariant> badArguments{
        QVariant(),
        QVariantMap{{QStringLiteral("port"), QStringLiteral("7790")},
                    {QStringLiteral("bypassDomain"), QStringList()}},
        QVariantMap{{QStringLiteral("port"), 7790}},
        QVariantMap{{QStringLiteral("port"), 7790},
                    {QStringLiteral("bypassDomain"), QVariantList{QStringLiteral("a"), 1}}},
    };
    QList<Result<QVariant>> failures;
    for (const QVariant &arguments : badArguments)
        channel.invokeMethod(QLatin1String(SystemProxyHost::startMethod), arguments, nullptr,
                             [&](Result<QVariant> reply) { failures.append(std::move(reply)); });
    channel.invokeMethod(QStringLiteral("SetProxy"), {}, nullptr,
                         [&](Result<QVariant> reply) { failures.append(std::move(reply)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 5; }, 10000));
    const QString needs =
        QStringLiteral("StartProxy needs an integer \"port\" and a list of texts \"bypassDomain\"");
    const QList<QString> reasons{needs, needs, needs, needs,
                                 QStringLiteral("unknown method SetProxy")};
    for (qsizetype i = 0; i < failures.size(); ++i) {
        EXPECT_FALSE(failures.at(i).ok());
        EXPECT_EQ(failures.at(i).error(), failed(reasons.at(i)));
    }
    host->waitForIdle();
    EXPECT_EQ(system->calls.size(), 3);

    // Once the plugin has ended, calls fail instead of waiting for ever.
    host.reset();
    plugin.startProxy(7790, {}, nullptr, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == 3; }, 10000));
    EXPECT_EQ(replies.at(2), std::nullopt);
    EXPECT_TRUE(logged(QStringLiteral("StartProxy failed")));
    // The plugin's reason reaches the log.
    EXPECT_TRUE(logged(
        QStringLiteral("[SystemProxy] StartProxy failed: the system proxy plugin has ended")));
    SystemProxyPlugin::setDesktopForm(false);
}

TEST_F(SystemProxyHostTest, AnswersForAnEndedReceiverAreDropped)
{
    auto host = newRun();
    bool called = false;
    {
        QObject receiver;
        host->startProxy(7790, {}, &receiver, [&](bool) { called = true; });
        host->waitForIdle();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(system->proxy, "127.0.0.1:7790");
}
