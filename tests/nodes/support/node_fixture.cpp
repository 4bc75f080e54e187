#include "nodes/support/node_fixture.h"

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "control/controller_registry.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace talv::test {

void NodeFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    savedTimings = timings();
    timings() = Timings::scaled(0.05);
    // The stand-in core answers within these on any machine; a test of a node that never answers
    // waits out the latency test's whole time.
    timings().coreRequestTimeout = std::chrono::milliseconds(5000);
    timings().coreDelayTestTimeout = std::chrono::milliseconds(1500);
    services = std::make_unique<FreshServices>(dir.filePath(QStringLiteral("home")));
    Profile profile;
    profile.id = QStringLiteral("p1");
    config.setProfiles(QList<Profile>{profile});
    config.setCurrentProfileId(QStringLiteral("p1"));
}

void NodeFixture::TearDown()
{
    ControllerRegistry::instance().clearForTesting();
    if (GlobalState::instance().appController() == controller.get())
        GlobalState::instance().setAppController(nullptr);
    dropController();
    qunsetenv("TALV_CORE_SCRIPT");
    qunsetenv("TALV_CORE_JOURNAL");
    services.reset();
    timings() = savedTimings;
}

bool NodeFixture::startCore(const QJsonObject &script)
{
    const QString scriptPath = dir.filePath(QStringLiteral("script.json"));
    if (!writeFile(scriptPath, QJsonDocument(script).toJson()))
        return false;
    qputenv("TALV_CORE_SCRIPT", scriptPath.toLocal8Bit());
    qputenv("TALV_CORE_JOURNAL", dir.filePath(QStringLiteral("journal.jsonl")).toLocal8Bit());
    std::unique_ptr<CoreService> service = standInCoreService();
    QSignalSpy connected(service.get(), &CoreService::connected);
    if (!connected.wait(15000))
        return false;
    buildController(std::move(service));
    // The node controller acts through the controller in use of the run state.
    state->setAppController(controller.get());
    return true;
}

QList<QJsonObject> NodeFixture::requests(const QString &method) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &request : coreRequests(dir.filePath(QStringLiteral("journal.jsonl")))) {
        if (request.value(QStringLiteral("method")).toString() != method)
            continue;
        result.append(
            QJsonDocument::fromJson(request.value(QStringLiteral("data")).toString().toUtf8())
                .object());
    }
    return result;
}

QStringList NodeFixture::proxyChanges() const
{
    QStringList result;
    for (const QJsonObject &data : requests(QStringLiteral("changeProxy")))
        result << data.value(QStringLiteral("group-name")).toString() + QLatin1Char('/') +
                      data.value(QStringLiteral("proxy-name")).toString();
    return result;
}

QStringList NodeFixture::testedNames() const
{
    QStringList result;
    for (const QJsonObject &data : requests(QStringLiteral("asyncTestDelay")))
        result << data.value(QStringLiteral("proxy-name")).toString();
    return result;
}

Group NodeFixture::group(const QString &name, GroupType type, const QStringList &members,
                         const std::optional<QString> &now, const std::optional<QString> &testUrl)
{
    Group made;
    made.name = name;
    made.type = type;
    made.now = now;
    made.testUrl = testUrl;
    for (const QString &member : members)
        made.all.append(Proxy{member, QStringLiteral("Shadowsocks"), std::nullopt, false});
    return made;
}

} // namespace talv::test
