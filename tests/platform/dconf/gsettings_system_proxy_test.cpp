// Runs through run_with_dconf.sh: the desktop's real proxy settings, on a private session bus
// and in a throw-away configuration folder.
#include "base/app_path.h"
#include "core_bridge/method_channel.h"
#include "core_bridge/system_proxy_host.h"
#include "platform/gsettings_system_proxy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace talv;

namespace {

constexpr const char *crashChildVariable = "TALV_PROXY_CRASH_CHILD";

// The keys switching changes, as "schema key".
const QStringList switchedKeys{
    QStringLiteral("org.gnome.system.proxy mode"),
    QStringLiteral("org.gnome.system.proxy ignore-hosts"),
    QStringLiteral("org.gnome.system.proxy.http host"),
    QStringLiteral("org.gnome.system.proxy.http port"),
    QStringLiteral("org.gnome.system.proxy.https host"),
    QStringLiteral("org.gnome.system.proxy.https port"),
    QStringLiteral("org.gnome.system.proxy.socks host"),
    QStringLiteral("org.gnome.system.proxy.socks port"),
};

// gsettings in a process of its own, as another program of the desktop reads the settings.
QString gsettings(const QStringList &arguments)
{
    QProcess process;
    process.start(GsettingsSystemProxy::findProgram(), arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString get(const QString &schemaAndKey)
{
    return gsettings(QStringList{QStringLiteral("get")} + schemaAndKey.split(QLatin1Char(' ')));
}

void set(const QString &schemaAndKey, const QString &value)
{
    gsettings(QStringList{QStringLiteral("set")} + schemaAndKey.split(QLatin1Char(' ')) +
              QStringList{value});
}

QMap<QString, QString> snapshot()
{
    QMap<QString, QString> values;
    for (const QString &key : switchedKeys)
        values.insert(key, get(key));
    return values;
}

// The user's own proxy, as they might have set it.
void setUsersOwnProxy()
{
    set(QStringLiteral("org.gnome.system.proxy.http host"), QStringLiteral("'corp.example'"));
    set(QStringLiteral("org.gnome.system.proxy.http port"), QStringLiteral("3128"));
    set(QStringLiteral("org.gnome.system.proxy.https host"), QStringLiteral("'secure.corp'"));
    set(QStringLiteral("org.gnome.system.proxy.https port"), QStringLiteral("3129"));
    set(QStringLiteral("org.gnome.system.proxy ignore-hosts"),
        QStringLiteral("['localhost', '*.corp']"));
    set(QStringLiteral("org.gnome.system.proxy.http authentication-user"),
        QStringLiteral("'alice'"));
    set(QStringLiteral("org.gnome.system.proxy.http authentication-password"),
        QStringLiteral("'hunter2'"));
    set(QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'manual'"));
}

std::unique_ptr<GsettingsSystemProxy> newBackend()
{
    return std::make_unique<GsettingsSystemProxy>(GsettingsSystemProxy::findProgram());
}

bool answerOf(std::function<void(const SystemProxyHost::Answer &)> request)
{
    std::optional<bool> answer;
    request([&](bool ok) { answer = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    return answer.value_or(false);
}

class GsettingsSystemProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray mode = qgetenv("TALV_DCONF");
        if (mode == "absent")
            GTEST_SKIP() << "no session bus, gsettings or proxy schema installed";
        ASSERT_EQ(mode, QByteArray("session"))
            << "run through tests/platform/dconf/run_with_dconf.sh";
        if (qEnvironmentVariableIsSet(crashChildVariable))
            GTEST_SKIP() << "this process is a run that is about to be killed";
        // Every test starts from the schema's defaults.
        for (const char *schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                   "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"})
            gsettings({QStringLiteral("reset-recursively"), QLatin1String(schema)});
    }
};

} // namespace

TEST_F(GsettingsSystemProxyTest, SwitchingOnAndBackGivesTheUsersSettingsBackExactly)
{
    setUsersOwnProxy();
    const QMap<QString, QString> users = snapshot();

    GsettingsSystemProxy backend(GsettingsSystemProxy::findProgram());
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->find("hunter2"), std::string::npos) << "the proxy password was saved";

    // Entries that would end a quoted string early or smuggle in another value.
    ASSERT_TRUE(backend.apply(
        7790, {"127.0.0.1", "it's", "back\\slash", "x', 'y", "\xc3\xbc.de", "tab\there"}));
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'manual'"));
    for (const char *schema : {"http", "https", "socks"}) {
        const QString prefix = QStringLiteral("org.gnome.system.proxy.") + QLatin1String(schema);
        EXPECT_EQ(get(prefix + QStringLiteral(" host")), QStringLiteral("'127.0.0.1'")) << schema;
        EXPECT_EQ(get(prefix + QStringLiteral(" port")), QStringLiteral("7790")) << schema;
    }
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy ignore-hosts")),
              QStringLiteral("['127.0.0.1', \"it's\", 'back\\\\slash', \"x', 'y\", "
                             "'\u00fc.de', 'tab\\there']"));
    // What switching does not touch stays the user's.
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http authentication-user")),
              QStringLiteral("'alice'"));

    // A second switch-on while ours, then back: a new backend (a later process) needs only the
    // saved text.
    ASSERT_TRUE(backend.apply(7791, {}));
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy ignore-hosts")), QStringLiteral("@as []"));
    ASSERT_TRUE(newBackend()->restore(*saved));
    EXPECT_EQ(snapshot(), users);
}

TEST_F(GsettingsSystemProxyTest, ADirectConnectionComesBackDirect)
{
    const QMap<QString, QString> users = snapshot();
    ASSERT_EQ(users.value(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'none'"));
    GsettingsSystemProxy backend(GsettingsSystemProxy::findProgram());
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(backend.apply(9001, {"127.0.0.1"}));
    ASSERT_TRUE(backend.restore(*saved));
    EXPECT_EQ(snapshot(), users);

    // Saved texts that save() did not make are refused and change nothing.
    ASSERT_TRUE(backend.apply(7790, {}));
    const QMap<QString, QString> on = snapshot();
    for (const std::string &bad : {std::string("'none'"), std::string("{}"),
                                   std::string(R"({"format":"gsettings-proxy 1","values":[]})"),
                                   // the right number of values, but a key switching never saves
                                   std::string(*saved).replace(saved->find("socks"), 5, "ftp..")})
        EXPECT_FALSE(backend.restore(bad)) << bad;
    EXPECT_EQ(snapshot(), on);
}

// gsettings ends with 0 even when its change could not be stored (here: no session bus to reach
// the settings service); the read-back tells.
TEST_F(GsettingsSystemProxyTest, AChangeThatWasNotStoredIsNoSuccess)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    GsettingsSystemProxy backend(GsettingsSystemProxy::findProgram());
    const bool applied = backend.apply(7790, {});
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_FALSE(applied);
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'none'"));
}

// Without the desktop's proxy schema there is nothing to switch: the plugin answers false and
// changes nothing.
TEST_F(GsettingsSystemProxyTest, WithoutTheProxySchemaTheAnswerIsFalse)
{
    QTemporaryDir noSchemas;
    QTemporaryDir home;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
    SystemProxyHost host(newBackend(), home.filePath(SystemProxyHost::markerFileName));
    const bool started =
        answerOf([&](const auto &done) { host.startProxy(7790, {}, nullptr, done); });
    host.waitForIdle();
    qputenv("XDG_DATA_DIRS", dataDirs);
    EXPECT_FALSE(started);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(SystemProxyHost::markerFileName)));
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'none'"));
}

// A run is killed while the proxy points at its port; the start-up of the next run gives the
// user's settings back.
TEST_F(GsettingsSystemProxyTest, TheRunAfterACrashGivesTheUsersSettingsBack)
{
    setUsersOwnProxy();
    const QMap<QString, QString> users = snapshot();
    QTemporaryDir home;
    AppPath::setHomeFolderForTesting(home.path());
    const QString marker = AppPath::homeFile(QLatin1String(SystemProxyHost::markerFileName));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(crashChildVariable), marker);
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=GsettingsCrashedRun.*")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            run.waitForReadyRead(100);
            return run.readAllStandardOutput().contains("switched on") ||
                   run.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().toStdString();
    run.kill();
    ASSERT_TRUE(run.waitForFinished(10000));

    // Left behind: the proxy on a port where nothing listens any more.
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http port")), QStringLiteral("7790"));
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http host")),
              QStringLiteral("'127.0.0.1'"));
    ASSERT_TRUE(QFileInfo::exists(marker));

    QObject application;
    SystemProxyHost *next = SystemProxyHost::install(&application);
    EXPECT_TRUE(MethodChannel::hasHandler(QLatin1String(SystemProxyHost::channelName)));
    next->waitForIdle();
    EXPECT_EQ(snapshot(), users);
    EXPECT_FALSE(QFileInfo::exists(marker));
    AppPath::resetForTesting();
}

// The run that the test above kills: switches the proxy on and waits.
TEST(GsettingsCrashedRun, SwitchOnAndWaitToBeKilled)
{
    const QString marker = qEnvironmentVariable(crashChildVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "started only by TheRunAfterACrashGivesTheUsersSettingsBack";
    SystemProxyHost host(newBackend(), marker);
    ASSERT_TRUE(answerOf([&](const auto &done) {
        host.startProxy(7790, {QStringLiteral("localhost")}, nullptr, done);
    }));
    fputs("switched on\n", stdout);
    fflush(stdout);
    [[maybe_unused]] const bool never = QTest::qWaitFor([] { return false; }, 60000);
    std::abort(); // never ends on its own terms
}
