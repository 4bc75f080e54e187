/*
 * Answers the client's requests and ties together the channel, the router, the engine process and
 * the local mixed port. A configuration update is read, parsed and turned into an engine
 * configuration on a reader thread, then applied on the event loop, where the shared state lives.
 * A connection or delay test asks the router for a route; one that leads to a node waits until the
 * engine is ready and then goes to that node's local port. The node index of a route is also the
 * index into m_ports, so both must come from the same node list.
 */
#include "core_program.h"

#include "delay_probe.h"
#include "engine_config.h"
#include "yaml_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace talvcore {

namespace {

// Used when neither the delay request nor the last applied configuration names a URL.
const QString defaultTestUrl = QStringLiteral("http://cp.cloudflare.com/generate_204");
// The mixed port when neither the configuration nor the profile gives a valid one.
constexpr quint16 defaultMixedPort = 7790;
// How often the engine is started again on new ports when one of its ports was taken meanwhile.
constexpr int engineRetries = 3;

// Zero is refused too: toInt() gives it for a missing or non-numeric value, and callers then take
// their next choice.
bool validPort(qint64 port)
{
    return port > 0 && port <= 65535;
}

// The payload is JSON text inside a JSON string, so it is parsed a second time. Text that is not
// an object gives an empty object, and each lookup in it then falls back to its default.
QJsonObject objectOf(const QJsonValue &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// QJsonValue has no unsigned 64-bit form, hence the casts.
QJsonObject trafficJson(quint64 up, quint64 down)
{
    return QJsonObject{{QStringLiteral("up"), qint64(up)}, {QStringLiteral("down"), qint64(down)}};
}

} // namespace

// The mixed port gets resolve() as its callback, so it learns the target of a connection without
// knowing the router or the engine. The lambda only stores `this`; it must not run before the
// members declared after m_mixed exist.
CoreProgram::CoreProgram(QObject *parent)
    : QObject(parent), m_mixed([this](const QString &host, quint16 port, QObject *context,
                                      std::function<void(ForwardTarget)> done) {
          resolve(host, port, context, std::move(done));
      })
{
    connect(&m_channel, &ControlChannel::request, this, &CoreProgram::handle);
    connect(&m_channel, &ControlChannel::closed, this, &CoreProgram::quit);
    connect(&m_engine, &EngineProcess::logLine, this, [this](const QString &line) {
        log(QStringLiteral("debug"), QStringLiteral("engine: ") + line);
    });
    connect(&m_engine, &EngineProcess::ready, this, [this] { flushWaiters(true); });
    connect(&m_engine, &EngineProcess::failed, this, [this](const QString &why) {
        log(QStringLiteral("error"), why);
        // A port taken by another program since it was chosen: the engine starts again on others.
        if (why.contains(QLatin1String("address already in use")) &&
            m_engineRetries < engineRetries && !m_engineNodes.isEmpty()) {
            // startEngine() leaves this count alone, so a clash that keeps coming back ends after
            // three restarts. Waiters stay queued over a restart and are answered by the engine
            // that follows.
            ++m_engineRetries;
            const Result<> started = startEngine(m_engineNodes);
            if (started)
                return;
            log(QStringLiteral("error"), started.error());
        }
        // With the remembered outbounds gone, an update that brings the same nodes again counts as
        // a change and starts the engine anew.
        m_outbounds = {};
        m_engineNodes.clear();
        flushWaiters(false);
    });
    // A single reader thread takes its jobs in turn, so two quick updates are also applied in the
    // order they were asked for.
    m_readers.setMaxThreadCount(1);
}

CoreProgram::~CoreProgram()
{
    // The channel goes last of the members and says it closed as it goes: by then the listener is
    // gone, so that must no longer end the program through quit().
    disconnect(&m_channel, nullptr, this, nullptr);
    m_engine.stop();
}

bool CoreProgram::connectTo(quint16 port)
{
    return m_channel.open(port);
}

void CoreProgram::reply(const QString &method, const QString &id, const QJsonValue &data)
{
    m_channel.reply(method, id, data);
}

// Each reply carries the method and id of its request. validateConfig, updateConfig and
// asyncTestDelay may answer later, so a reply can overtake that of an earlier request and the
// client has to match them by id.
void CoreProgram::handle(const QString &method, const QString &id, const QJsonValue &data)
{
    const QString empty;
    if (method == QLatin1String("initClash")) {
        // Profile paths are built from this folder, so initClash has to come before an
        // updateConfig that names a profile.
        m_home = data.toString();
        m_initialised = true;
        reply(method, id, true);
    } else if (method == QLatin1String("getIsInit")) {
        reply(method, id, m_initialised);
    } else if (method == QLatin1String("forceGc")) {
        reply(method, id, true);
    } else if (method == QLatin1String("validateConfig")) {
        validateConfig(id, data);
    } else if (method == QLatin1String("updateConfig")) {
        updateConfig(id, data.toString());
    } else if (method == QLatin1String("getProxies")) {
        reply(method, id, jsonText(m_router.proxies()));
    } else if (method == QLatin1String("changeProxy")) {
        reply(method, id, changeProxy(data.toString()));
    } else if (method == QLatin1String("getTraffic")) {
        // Reports what passed since the previous getTraffic: with 1000 bytes up at the last sample
        // and 1500 now, "up" is 500.
        const TrafficCounters now = m_mixed.traffic();
        reply(method, id,
              jsonText(trafficJson(now.up - m_lastSample.up, now.down - m_lastSample.down)));
        m_lastSample = now;
    } else if (method == QLatin1String("getTotalTraffic")) {
        const TrafficCounters total = m_mixed.traffic();
        reply(method, id, jsonText(trafficJson(total.up, total.down)));
    } else if (method == QLatin1String("resetTraffic")) {
        m_mixed.resetTraffic();
        // The sample goes back to zero with the counters. If it stayed at 5000 and 200 new bytes
        // had passed, the next getTraffic would report -4800.
        m_lastSample = {};
        reply(method, id, true);
    } else if (method == QLatin1String("asyncTestDelay")) {
        testDelay(id, data.toString());
    } else if (method == QLatin1String("closeConnections")) {
        m_mixed.closeConnections();
        reply(method, id, true);
    } else if (method == QLatin1String("getExternalProviders")) {
        reply(method, id, QStringLiteral("[]"));
    } else if (method == QLatin1String("startLog") || method == QLatin1String("stopLog")) {
        m_logging = method == QLatin1String("startLog");
        reply(method, id, true);
    } else if (method == QLatin1String("startListener")) {
        const Result<> listening = startListener();
        if (!listening)
            log(QStringLiteral("error"), listening.error());
        reply(method, id, listening.ok());
    } else if (method == QLatin1String("stopListener")) {
        m_mixed.close();
        reply(method, id, true);
    } else if (method == QLatin1String("shutdown")) {
        reply(method, id, true);
        // The reply above is only queued in the socket; quit() flushes it before the event loop
        // ends.
        quit();
    } else if (method != QLatin1String("message")) {
        // An unknown method still gets an answer, so that the client does not wait for one. A
        // `message` line gets none.
        reply(method, id, QJsonValue::Null);
    }
}

void CoreProgram::validateConfig(const QString &id, const QJsonValue &yaml)
{
    // Read off the event loop: the channel and the connections go on meanwhile.
    m_readers.start([this, id, yaml] {
        const Result<Profile> profile = Profile::parse(yaml.toString().toUtf8());
        QString answer = profile.error();
        // A profile without nodes needs no engine, so the missing program matters only when there
        // are some.
        if (profile && !profile->nodes.isEmpty() && EngineProcess::program().isEmpty())
            answer = QStringLiteral("the engine program v2ray is not installed");
        // The reply is queued to this object's thread, because the socket belongs there.
        QMetaObject::invokeMethod(
            this, [this, id, answer] { reply(QStringLiteral("validateConfig"), id, answer); },
            Qt::QueuedConnection);
    });
}

// Runs in three steps: checks the parameters here, does the slow reading and building on the
// reader thread, and hands the result to apply() back on the event loop. An empty text as the
// answer means success, any other is the error.
void CoreProgram::updateConfig(const QString &id, const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString profileId = params.value(QStringLiteral("profile-id")).toString();
    const QJsonObject config = params.value(QStringLiteral("config")).toObject();
    const QJsonObject extended = params.value(QStringLiteral("params")).toObject();
    auto answer = [this, id](const QString &text) {
        reply(QStringLiteral("updateConfig"), id, text);
    };
    QString path;
    if (!profileId.isEmpty()) {
        static const QRegularExpression safeId(QStringLiteral("^[A-Za-z0-9_-]+$"));
        // The id becomes part of a file path. "../x" is refused, since neither dots nor slashes
        // are in the allowed set.
        if (!safeId.match(profileId).hasMatch())
            return answer(QStringLiteral("profile id \"%1\" is not valid").arg(profileId));
        path = m_home + QStringLiteral("/profiles/") + profileId + QStringLiteral(".yaml");
    }
    const quint16 configPort = quint16(config.value(QStringLiteral("mixed-port")).toInt());
    // The job works on captured copies and its own ReadProfile, and uses `this` only to queue the
    // result, so the members need no lock.
    m_readers.start([this, path, configPort, config, extended, answer] {
        // Starts as an empty profile: an update without a profile id is applied as one with no
        // nodes, which leaves the engine stopped.
        ReadProfile read{Profile(), {}, {}, {}, {}, {}};
        if (!path.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                read.profile = Result<Profile>::failure(
                    QStringLiteral("cannot read the profile %1").arg(file.fileName()));
            } else {
                // One byte past the limit is enough to say that the profile is too large.
                read.profile =
                    Profile::parse(file.read(YamlReader::Limits{}.textBytes + qint64(1)));
            }
        }
        if (read.profile && !read.profile->nodes.isEmpty()) {
            const QList<ProfileNode> &nodes = read.profile->nodes;
            for (const ProfileNode &node : nodes)
                read.outbounds.append(node.outbound);
            // The configuration's port comes first, then the profile's, then the default: 0 and
            // 8080 give 8080, 0 and 0 give 7790.
            const quint16 mixedPort = validPort(configPort) ? configPort
                                      : validPort(read.profile->mixedPort)
                                          ? quint16(read.profile->mixedPort)
                                          : defaultMixedPort;
            const Result<QList<quint16>> ports =
                EngineProcess::freePorts(int(nodes.size()), mixedPort);
            if (ports) {
                read.ports = *ports;
                read.account = EngineAccount::random();
                read.engineConfig =
                    QJsonDocument(EngineConfig::build(nodes, read.ports, read.account))
                        .toJson(QJsonDocument::Compact);
            } else {
                read.portError = ports.error();
            }
        }
        QMetaObject::invokeMethod(
            this, [this, read, config, extended, answer] { answer(apply(read, config, extended)); },
            Qt::QueuedConnection);
    });
}

// Puts a read profile into force and returns an empty text, or the reason it could not. The order
// counts: the mixed port is settled before the engine ports are checked against it, and the router
// gets the profile only once the engine has started.
QString CoreProgram::apply(const ReadProfile &read, const QJsonObject &config,
                           const QJsonObject &extended)
{
    // Nothing has been changed yet, so an unreadable profile leaves the running state as it is.
    if (!read.profile)
        return read.profile.error();
    const Profile &profile = *read.profile;
    for (const QString &line : std::as_const(profile.skipped))
        log(QStringLiteral("warning"), line);

    int port = config.value(QStringLiteral("mixed-port")).toInt();
    if (!validPort(port))
        port = validPort(profile.mixedPort) ? profile.mixedPort : defaultMixedPort;
    const quint16 previousPort = m_mixedPort;
    m_mixedPort = quint16(port);

    // The nodes go to the engine; it restarts only when they changed.
    if (read.outbounds != m_outbounds || !m_engine.isRunning()) {
        m_engine.stop();
        // What waited for the engine that stopped is refused, not left waiting.
        flushWaiters(false);
        m_outbounds = {};
        m_engineNodes.clear();
        m_ports.clear();
        if (!profile.nodes.isEmpty()) {
            if (!read.portError.isEmpty())
                return read.portError;
            // The engine ports were picked earlier, on the reader thread. If one of them equals
            // the mixed port now in force, the two would collide, so startEngine() picks new ports
            // and builds the configuration again.
            if (read.ports.contains(m_mixedPort)) {
                const Result<> started = startEngine(profile.nodes);
                if (!started)
                    return started.error();
            } else {
                const Result<> started = m_engine.start(read.engineConfig);
                if (!started)
                    return started.error();
                m_ports = read.ports;
                m_account = read.account;
                // Kept so that the failure handler can start the same nodes again on other ports.
                m_engineNodes = profile.nodes;
                m_engineRetries = 0;
            }
            // Set only after a successful start. The error returns above leave it empty, so the
            // next update tries again even with the same nodes.
            m_outbounds = read.outbounds;
        }
    }

    m_router.setProfile(profile);
    const QString mode = config.value(QStringLiteral("mode")).toString();
    // Any other text, and a missing mode, means rule.
    m_router.setMode(mode == QLatin1String("global")   ? Router::Mode::global
                     : mode == QLatin1String("direct") ? Router::Mode::direct
                                                       : Router::Mode::rule);
    const QJsonObject selected = extended.value(QStringLiteral("selected-map")).toObject();
    // The choices are made after setProfile(), on the new groups. Their results are not looked at,
    // so a choice that cannot be made does not fail the update.
    for (auto it = selected.begin(); it != selected.end(); ++it)
        m_router.select(it.key(), it.value().toString());
    m_testUrl = extended.value(QStringLiteral("test-url")).toString();
    m_router.setTestUrl(m_testUrl.isEmpty() ? defaultTestUrl : m_testUrl);

    // Only an open listener is moved; a closed one takes the new port at the next startListener().
    if (m_mixed.isListening() && m_mixed.port() != m_mixedPort) {
        const Result<> moved = startListener();
        // startListener() closed the old port before it tried the new one, so on failure the old
        // one has to be opened again, with m_mixedPort set back first because that is the port it
        // reads.
        if (!moved) {
            // The listener stays where it was.
            m_mixedPort = previousPort;
            startListener();
            return moved.error();
        }
    }
    return {};
}

// Picks ports and an account and starts the engine with them. m_ports is emptied first and filled
// only after a successful start, so after a failure no route finds a port.
Result<> CoreProgram::startEngine(const QList<ProfileNode> &nodes)
{
    m_ports.clear();
    const Result<QList<quint16>> ports = EngineProcess::freePorts(int(nodes.size()), m_mixedPort);
    if (!ports)
        return Result<>::failure(ports.error());
    const EngineAccount account = EngineAccount::random();
    const Result<> started = m_engine.start(
        QJsonDocument(EngineConfig::build(nodes, *ports, account)).toJson(QJsonDocument::Compact));
    if (!started)
        return started;
    m_ports = *ports;
    // Must be the account built into the engine's configuration, as connections present it to the
    // engine's ports.
    m_account = account;
    m_engineNodes = nodes;
    return {};
}

QString CoreProgram::changeProxy(const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString group = params.value(QStringLiteral("group-name")).toString();
    const QString proxy = params.value(QStringLiteral("proxy-name")).toString();
    const Result<> selected = m_router.select(group, proxy);
    if (!selected)
        return selected.error();
    log(QStringLiteral("info"), QStringLiteral("group \"%1\" now uses \"%2\"").arg(group, proxy));
    return {};
}

// Measures one proxy and answers with the delay, or -1 when there is none to give.
void CoreProgram::testDelay(const QString &id, const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString name = params.value(QStringLiteral("proxy-name")).toString();
    const QString requestedUrl = params.value(QStringLiteral("test-url")).toString();
    int timeout = params.value(QStringLiteral("timeout")).toInt(5000);
    // 5500 is kept, while 0, 6000 and a missing value all become 5000.
    if (timeout <= 0 || timeout > 5500)
        timeout = 5000;
    QString url = requestedUrl;
    if (url.isEmpty())
        url = m_testUrl.isEmpty() ? defaultTestUrl : m_testUrl;

    // The router stores the delay under the URL really used, but the client gets back the URL it
    // sent, even an empty one. The result goes out twice, as the reply and as a pushed `delay`
    // message.
    auto answer = [this, id, name, requestedUrl, url](int value) {
        m_router.setDelay(name, url, value);
        const QJsonObject delay{{QStringLiteral("name"), name},
                                {QStringLiteral("url"), requestedUrl},
                                {QStringLiteral("value"), value}};
        reply(QStringLiteral("asyncTestDelay"), id, jsonText(delay));
        m_channel.push(QStringLiteral("delay"), delay);
    };
    const Router::Route route = m_router.resolve(name);
    if (route.kind == Router::Route::Kind::reject)
        return answer(-1);
    if (route.kind == Router::Route::Kind::direct)
        return DelayProbe::measure(url, {ForwardTarget::Kind::direct, 0, {}, {}}, timeout, this,
                                   answer);
    // The time limit counts from the request: a wait for a starting engine comes out of it, so
    // the answer comes while the client still waits for it.
    auto answered = std::make_shared<bool>(false);
    // Both the timer and the probe may call this. The shared flag lets the first one answer and
    // makes the other do nothing.
    auto finish = [answer, answered](int value) {
        if (!std::exchange(*answered, true))
            answer(value);
    };
    QElapsedTimer asked;
    asked.start();
    QTimer::singleShot(timeout, this, [finish] { finish(-1); });
    const int node = route.node;
    whenEngineReady(this, [this, url, timeout, node, finish, asked, answered](bool ok) {
        // The time ran out while the engine was starting, so no probe is begun.
        if (*answered)
            return;
        // With a limit of 5000 ms and an engine ready after 1200 ms, the probe gets 3800 ms.
        const auto left = int(timeout - asked.elapsed());
        if (!ok || node >= m_ports.size() || left <= 0)
            return finish(-1);
        DelayProbe::measure(
            url, {ForwardTarget::Kind::socks, m_ports[node], m_account.user, m_account.password},
            left, this, finish);
    });
}

Result<> CoreProgram::startListener()
{
    // Listening on another port than the one now wanted: that port is given up before the new one
    // is opened.
    if (m_mixed.isListening() && m_mixed.port() != m_mixedPort)
        m_mixed.close();
    const Result<> listening = m_mixed.listen(m_mixedPort);
    if (!listening)
        return listening;
    log(QStringLiteral("info"), QStringLiteral("mixed port 127.0.0.1:%1").arg(m_mixed.port()));
    return {};
}

// Finds the target for one connection and passes it to `done`, at once for a refused or direct
// route. A route to a node may be answered later, or not at all if `context` is destroyed while it
// waits.
void CoreProgram::resolve(const QString &host, quint16 port, QObject *context,
                          std::function<void(ForwardTarget)> done)
{
    const Router::Route route = m_router.route(host, port);
    const QString where = QStringLiteral("%1:%2 via %3").arg(host).arg(port).arg(route.why);
    if (route.kind == Router::Route::Kind::reject) {
        log(QStringLiteral("info"), where + QStringLiteral(" (refused)"));
        return done({ForwardTarget::Kind::reject, 0, {}, {}});
    }
    log(QStringLiteral("debug"), where);
    if (route.kind == Router::Route::Kind::direct)
        return done({ForwardTarget::Kind::direct, 0, {}, {}});
    const int node = route.node;
    whenEngineReady(context, [this, node, done](bool ok) {
        // Looked up only now, since a restart during the wait can have changed the ports and the
        // account. The bound check covers a node list that has no ports at the moment.
        if (!ok || node >= m_ports.size())
            return done({ForwardTarget::Kind::reject, 0, {}, {}});
        done({ForwardTarget::Kind::socks, m_ports[node], m_account.user, m_account.password});
    });
}

// Calls `then` at once, before returning, when the engine is ready (true) or not running (false).
// Only while it is starting is the call queued, until flushWaiters() gives the outcome.
void CoreProgram::whenEngineReady(QObject *context, std::function<void(bool)> then)
{
    if (m_engine.isReady())
        return then(true);
    if (!m_engine.isRunning())
        return then(false);
    // The guarded pointer turns null when the context is destroyed, and flushWaiters() then skips
    // the entry, whose callback may refer to that object.
    m_waiters.append({QPointer<QObject>(context), std::move(then)});
}

void CoreProgram::flushWaiters(bool ready)
{
    // The list is emptied before the calls, so a callback that queues a new waiter neither
    // disturbs this loop nor gets this outcome.
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &[context, then] : waiters)
        if (context)
            then(ready);
}

void CoreProgram::log(const QString &level, const QString &text)
{
    std::fprintf(stdout, "[%s] %s\n", qPrintable(level), qPrintable(text));
    // Output to a pipe or a file is buffered, so without this a line could show up late or be lost
    // in a crash.
    std::fflush(stdout);
    if (m_logging)
        m_channel.push(QStringLiteral("log"), QJsonObject{{QStringLiteral("LogLevel"), level},
                                                          {QStringLiteral("Payload"), text}});
}

void CoreProgram::quit()
{
    // Comes first, while the socket is still served: replies not yet sent would otherwise be lost
    // with the process.
    m_channel.flush();
    m_mixed.close();
    m_engine.stop();
    QCoreApplication::quit();
}

} // namespace talvcore
