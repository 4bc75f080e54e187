// Runs through run_with_dconf.sh: Plasma's proxy settings file in a throw-away configuration
// folder, its change notice on a private session bus, and GNOME's settings switched along.
#include "base/app_path.h"
#include "core_bridge/system_proxy_host.h"
#include "platform/combined_system_proxy.h"
#include "platform/config_group_text.h"
#include "platform/gsettings_system_proxy.h"
#include "platform/plasma_system_proxy.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace talv;

namespace {

constexpr const char *crashChildVariable = "TALV_PLASMA_CRASH_CHILD";

// Counts the change notices that Plasma's programs listen for, on a bus connection of its own
// as another program would.
class NoticeListener final : public QObject
{
    Q_OBJECT

public:
    NoticeListener() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name()))
    {
        EXPECT_TRUE(m_bus.connect(
            QString(), QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler"),
            QStringLiteral("reparseSlaveConfiguration"), this, SLOT(heard(QString))));
    }
    ~NoticeListener() override { QDBusConnection::disconnectFromBus(name()); }

    int count = 0;
    QString argument = QStringLiteral("none yet");

private slots:
    void heard(const QString &text)
    {
        ++count;
        argument = text;
    }

private:
    static QString name() { return QStringLiteral("plasma-notice-listener"); }
    QDBusConnection m_bus;
};

QString configFile()
{
    return PlasmaSystemProxy::userConfigFile();
}

std::optional<QByteArray> fileBytes()
{
    QFile file(configFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeFile(const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(configFile()).absolutePath()));
    QFile file(configFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString proxyValue(const QString &key)
{
    return ConfigGroupText(QString::fromUtf8(fileBytes().value_or(QByteArray())),
                           QStringLiteral("Proxy Settings"))
        .value(key)
        .value_or(QStringLiteral("(absent)"));
}

QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gsettings"), {QStringLiteral("get"), schema, key});
    EXPECT_TRUE(process.waitForFinished(10000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool answerOf(std::function<void(const SystemProxyHost::Answer &)> request)
{
    std::optional<bool> answer;
    request([&](bool ok) { answer = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    return answer.value_or(false);
}

// A user's own file: a proxy by hand whose bypass list is reversed, and groups of other settings.
const QByteArray usersFile = "[$Version]\n"
                             "update_info=kioslave.upd:change-proxy-type\n"
                             "\n"
                             "[Cache Settings]\n"
                             "MaxCacheSize=51200\n"
                             "\n"
                             "[Proxy Settings]\n"
                             "# set by the admin\n"
                             "AuthMode=0\n"
                             "NoProxyFor=intranet.corp\n"
                             "ProxyType=1\n"
                             "ReversedException=true\n"
                             "httpProxy=http://corp.example 3128\n"
                             "httpsProxy=http://corp.example 3129\n"
                             "\n"
                             "[Other]\n"
                             "ProxyType=7\n";

class PlasmaSystemProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray mode = qgetenv("TALV_DCONF");
        if (mode == "absent")
            GTEST_SKIP() << "no session bus or gsettings installed";
        ASSERT_EQ(mode, QByteArray("session"))
            << "run through tests/platform/dconf/run_with_dconf.sh";
        if (qEnvironmentVariableIsSet(crashChildVariable))
            GTEST_SKIP() << "this process is a run that is about to be killed";
        QFile::remove(configFile());
        for (const char *schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                   "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"})
            QProcess::execute(QStringLiteral("/usr/bin/gsettings"),
                              {QStringLiteral("reset-recursively"), QLatin1String(schema)});
    }
    void TearDown() override { QFile::remove(configFile()); }
};

} // namespace

TEST_F(PlasmaSystemProxyTest, SwitchingOnAndBackGivesTheFileBackExactly)
{
    writeFile(usersFile);
    NoticeListener listener;
    PlasmaSystemProxy backend(configFile());
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(backend.pointsAt(7790), false);

    // An entry that would start a group of its own were it written as it stands.
    ASSERT_TRUE(backend.apply(7790, {"127.0.0.1", "172.20.*", "x\n[Proxy Settings]\nProxyType=0"}));
    ASSERT_TRUE(talv::test::soon([&] { return listener.count >= 1; }, 10000));
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.argument, QString());
    EXPECT_EQ(proxyValue(QStringLiteral("ProxyType")), QStringLiteral("1"));
    EXPECT_EQ(proxyValue(QStringLiteral("httpProxy")), QStringLiteral("http://127.0.0.1 7790"));
    EXPECT_EQ(proxyValue(QStringLiteral("httpsProxy")), QStringLiteral("http://127.0.0.1 7790"));
    EXPECT_EQ(proxyValue(QStringLiteral("socksProxy")), QStringLiteral("socks://127.0.0.1 7790"));
    EXPECT_EQ(proxyValue(QStringLiteral("NoProxyFor")),
              QStringLiteral("127.0.0.1,172.20.*,x\n[Proxy Settings]\nProxyType=0"));
    EXPECT_EQ(proxyValue(QStringLiteral("ReversedException")), QStringLiteral("false"));
    const QString on = QString::fromUtf8(fileBytes().value_or(QByteArray()));
    for (const char *kept :
         {"MaxCacheSize=51200\n", "AuthMode=0\n", "# set by the admin\n", "[Other]\nProxyType=7\n"})
        EXPECT_TRUE(on.contains(QLatin1String(kept))) << kept;
    EXPECT_EQ(backend.pointsAt(7790), true);
    EXPECT_EQ(backend.pointsAt(7791), false);

    // A second switch-on, then back through a new backend (a later process): the file is the
    // user's again, byte for byte.
    ASSERT_TRUE(backend.apply(7791, {}));
    EXPECT_EQ(proxyValue(QStringLiteral("NoProxyFor")), QString());
    ASSERT_TRUE(PlasmaSystemProxy(configFile()).restore(*saved));
    EXPECT_EQ(fileBytes(), usersFile);
    ASSERT_TRUE(talv::test::soon([&] { return listener.count >= 3; }, 10000));
    EXPECT_EQ(listener.count, 3);
}

TEST_F(PlasmaSystemProxyTest, AFileThatWasNotThereGoesAgain)
{
    ASSERT_TRUE(QDir(QFileInfo(configFile()).absolutePath()).removeRecursively());
    PlasmaSystemProxy backend(configFile());
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(backend.pointsAt(7790), false);
    ASSERT_TRUE(backend.apply(9001, {"127.0.0.1"}));
    EXPECT_EQ(proxyValue(QStringLiteral("httpProxy")), QStringLiteral("http://127.0.0.1 9001"));

    // Saved texts that save() did not make are refused and change nothing: none can put a key
    // or a group of its own into the file.
    const QByteArray on = fileBytes().value_or(QByteArray());
    const std::string goodLines =
        R"([["httpProxy",null],["httpsProxy",null],["socksProxy",null],["NoProxyFor",null],)"
        R"(["ReversedException",null],)";
    for (const std::string &bad : {
             std::string("{}"),
             std::string(
                 R"({"format":"kioslaverc-proxy 1","file":false,"group":false,"lines":[]})"),
             R"({"format":"kioslaverc-proxy 1","file":true,"group":true,"lines":)" + goodLines +
                 R"(["ProxyType","ProxyType=0\n[Other]\nx=1"]]})",
             R"({"format":"kioslaverc-proxy 1","file":true,"group":true,"lines":)" + goodLines +
                 R"(["ProxyType","AuthMode=1"]]})",
             R"({"format":"kioslaverc-proxy 1","file":true,"group":true,"lines":)" + goodLines +
                 R"(["AuthMode",null]]})",
         })
        EXPECT_FALSE(backend.restore(bad)) << bad;
    EXPECT_EQ(fileBytes(), on);

    // Something of the user's written meanwhile stays; what switching added goes.
    writeFile(on + "[General]\nkept=1\n");
    ASSERT_TRUE(backend.restore(*saved));
    EXPECT_EQ(fileBytes(), QByteArray("[General]\nkept=1\n"));
    QFile::remove(configFile());
    ASSERT_TRUE(backend.apply(9001, {}));
    ASSERT_TRUE(backend.restore(*saved));
    EXPECT_FALSE(QFileInfo::exists(configFile()));
}

// GNOME's settings switched along where they can be: where its proxy schema is missing, Plasma's
// are switched and put back alone, and the answers stand for Plasma's.
TEST_F(PlasmaSystemProxyTest, GnomesSettingsAreSwitchedAlongWhereTheyCanBe)
{
    writeFile(usersFile);
    const auto both = [] {
        std::vector<std::unique_ptr<SystemProxyBackend>> further;
        further.push_back(
            std::make_unique<GsettingsSystemProxy>(GsettingsSystemProxy::findProgram()));
        return CombinedSystemProxy(std::make_unique<PlasmaSystemProxy>(configFile()),
                                   std::move(further));
    };
    EXPECT_EQ(both().name(), "kioslaverc+gsettings");

    {
        CombinedSystemProxy backend = both();
        const std::optional<std::string> saved = backend.save();
        ASSERT_TRUE(saved.has_value());
        ASSERT_TRUE(backend.apply(7790, {}));
        EXPECT_EQ(proxyValue(QStringLiteral("httpProxy")), QStringLiteral("http://127.0.0.1 7790"));
        EXPECT_EQ(
            gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")),
            QStringLiteral("7790"));
        EXPECT_EQ(backend.pointsAt(7790), true);
        ASSERT_TRUE(both().restore(*saved));
        EXPECT_EQ(fileBytes(), usersFile);
        EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")),
                  QStringLiteral("'none'"));

        // A saved text that lacks Plasma's part, names a part twice or one this combination
        // does not hold is refused.
        for (const std::string &bad :
             {std::string(R"({"format":"combined-proxy 1","parts":[]})"),
              std::string(R"({"format":"combined-proxy 1","parts":[["gsettings","x"]]})"),
              std::string(R"({"format":"combined-proxy 1","parts":[["other","x"]]})")})
            EXPECT_FALSE(backend.restore(bad)) << bad;
    }

    const QString gnomePort =
        gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
    QTemporaryDir noSchemas;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
    CombinedSystemProxy backend = both();
    const std::optional<std::string> saved = backend.save();
    const bool applied = saved && backend.apply(7790, {});
    const bool restored = saved && backend.restore(*saved);
    qputenv("XDG_DATA_DIRS", dataDirs);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->find("gsettings"), std::string::npos);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(restored);
    EXPECT_EQ(fileBytes(), usersFile);
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")),
              gnomePort);

    // Without Plasma's settings there is nothing to stand for: no switching at all.
    ASSERT_TRUE(QDir(QFileInfo(configFile()).absolutePath()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(configFile())); // a folder where the file should be
    EXPECT_EQ(both().save(), std::nullopt);
    ASSERT_TRUE(QDir(configFile()).removeRecursively());
}

TEST(PlasmaSessionTest, TellsPlasmaFromOtherDesktops)
{
    const struct
    {
        const char *variable;
        const char *value;
        bool plasma;
    } cases[] = {
        {"XDG_CURRENT_DESKTOP", "KDE", true},
        {"XDG_CURRENT_DESKTOP", "ubuntu:KDE", true},
        {"XDG_CURRENT_DESKTOP", "kde", true},
        {"XDG_CURRENT_DESKTOP", "GNOME", false},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME", false},
        {"XDG_CURRENT_DESKTOP", "KDEish", false},
        {"KDE_FULL_SESSION", "true", true},
        {"KDE_FULL_SESSION", "false", false},
        {"DESKTOP_SESSION", "plasma", true},
        {"DESKTOP_SESSION", "plasmawayland", true},
        {"DESKTOP_SESSION", "/usr/share/xsessions/plasma", true},
        {"DESKTOP_SESSION", "gnome", false},
        {"DESKTOP_SESSION", "", false},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        environment.insert(QLatin1String(c.variable), QLatin1String(c.value));
        EXPECT_EQ(PlasmaSystemProxy::isPlasmaSession(environment), c.plasma)
            << c.variable << "=" << c.value;
    }
    EXPECT_FALSE(PlasmaSystemProxy::isPlasmaSession(QProcessEnvironment()));
}

// A run on a Plasma desktop is killed while both desktops' settings point at its port; the
// start-up of the next run gives the user's settings of both back.
TEST_F(PlasmaSystemProxyTest, TheRunAfterACrashGivesBothDesktopsSettingsBack)
{
    writeFile(usersFile);
    QProcess::execute(QStringLiteral("/usr/bin/gsettings"),
                      {QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"),
                       QStringLiteral("port"), QStringLiteral("3128")});
    QTemporaryDir home;
    AppPath::setHomeFolderForTesting(home.path());
    const QString marker = AppPath::homeFile(QLatin1String(SystemProxyHost::markerFileName));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(crashChildVariable), marker);
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PlasmaCrashedRun.*")});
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

    // Left behind: both pointing at a port where nothing listens any more.
    EXPECT_EQ(proxyValue(QStringLiteral("httpProxy")), QStringLiteral("http://127.0.0.1 7790"));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")),
              QStringLiteral("7790"));
    ASSERT_TRUE(QFileInfo::exists(marker));

    NoticeListener listener;
    QObject application;
    SystemProxyHost *next = SystemProxyHost::install(&application);
    next->waitForIdle();
    EXPECT_EQ(fileBytes(), usersFile);
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")),
              QStringLiteral("3128"));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")),
              QStringLiteral("'none'"));
    EXPECT_FALSE(QFileInfo::exists(marker));
    ASSERT_TRUE(talv::test::soon([&] { return listener.count >= 1; }, 10000));
    EXPECT_EQ(listener.count, 1);
    qunsetenv("XDG_CURRENT_DESKTOP");
    AppPath::resetForTesting();
}

// The run that the test above kills: switches the proxy on through the backend this system gets
// and waits.
TEST(PlasmaCrashedRun, SwitchOnAndWaitToBeKilled)
{
    const QString marker = qEnvironmentVariable(crashChildVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "started only by TheRunAfterACrashGivesBothDesktopsSettingsBack";
    SystemProxyHost host(SystemProxyBackend::forThisSystem(5000), marker);
    ASSERT_TRUE(answerOf([&](const auto &done) {
        host.startProxy(7790, {QStringLiteral("localhost")}, nullptr, done);
    }));
    fputs("switched on\n", stdout);
    fflush(stdout);
    [[maybe_unused]] const bool never = QTest::qWaitFor([] { return false; }, 60000);
    std::abort(); // never ends on its own terms
}

#include "plasma_system_proxy_test.moc"
