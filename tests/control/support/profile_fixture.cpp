#include "profile_fixture.h"

#include "base/app_path.h"
#include "service_api/error_toasts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

namespace talv::test {

void ProfileTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(peer.isRunning()) << "the service peer did not start";
    savedTimings = timings();
    savedSettings = profileSettings();
    // Core requests keep a generous time-out: an unanswered validation counts as accepted, so a
    // slow machine must never turn a rejection into an acceptance.
    timings().coreRequestTimeout = std::chrono::milliseconds(10000);
    home = dir.filePath(QStringLiteral("home"));
    services = std::make_unique<FreshServices>(home);
    peer.reset();
    qputenv("TALV_CORE_JOURNAL", dir.filePath(QStringLiteral("core-journal.jsonl")).toLocal8Bit());
    startCore();
}

void ProfileTest::TearDown()
{
    updater.reset();
    validator.reset();
    core.reset();
    qunsetenv("TALV_CORE_SCRIPT");
    qunsetenv("TALV_CORE_JOURNAL");
    services.reset();
    timings() = savedTimings;
    profileSettings() = savedSettings;
}

void ProfileTest::startCore(const QJsonObject &script)
{
    updater.reset();
    validator.reset();
    core.reset();
    const QString scriptPath = dir.filePath(QStringLiteral("core-script.json"));
    ASSERT_TRUE(writeFile(scriptPath, QJsonDocument(script).toJson()));
    qputenv("TALV_CORE_SCRIPT", scriptPath.toLocal8Bit());
    QFile::remove(dir.filePath(QStringLiteral("core-journal.jsonl")));

    CoreServiceOptions options;
    options.corePath = QStringLiteral(TALV_CORE_PEER);
    core = std::make_unique<CoreService>(std::move(options));
    QSignalSpy connected(core.get(), &CoreService::connected);
    ASSERT_TRUE(connected.wait(15000)) << "the stand-in core did not connect";
    // As start-up does: only an initialised core judges subscriptions.
    core->initClash(dir.path());
    validator = std::make_unique<CoreProfileValidator>(core.get());
    updater = std::make_unique<ProfileUpdater>(&network, validator.get());
}

void ProfileTest::serve(const QString &path, QJsonObject script)
{
    script.insert(QStringLiteral("path"), path);
    const QJsonObject answer = peer.control(QStringLiteral("subscription"), script);
    ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << path.toStdString();
}

QString ProfileTest::url(const QString &path) const
{
    return peer.origin() + path;
}

QByteArray ProfileTest::fileOf(const QString &id) const
{
    QFile file(home + QStringLiteral("/profiles/") + id + QStringLiteral(".yaml"));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList ProfileTest::validatedTexts() const
{
    QStringList texts;
    for (const QJsonObject &request :
         coreRequests(dir.filePath(QStringLiteral("core-journal.jsonl")))) {
        if (request.value(QStringLiteral("method")).toString() == QLatin1String("validateConfig"))
            texts.append(request.value(QStringLiteral("data")).toString());
    }
    return texts;
}

Result<Profile> ProfileTest::update(const Profile &profile)
{
    const std::optional<Result<Profile>> result =
        awaitResult<Result<Profile>>([&](auto done) { updater->update(profile, &network, done); });
    if (!result)
        return Result<Profile>::failure(QStringLiteral("<no outcome>"));
    return *result;
}

} // namespace talv::test
