#include "core_program.h"

#include "delay_probe.h"
#include "engine_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

namespace talvcore {

namespace {

const QString defaultTestUrl = QStringLiteral("http://cp.cloudflare.com/generate_204");

QJsonObject objectOf(const QJsonValue &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject trafficJson(quint64 up, quint64 down)
{
    return QJsonObject{{QStringLiteral("up"), qint64(up)}, {QStringLiteral("down"), qint64(down)}};
}

} // namespace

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
        m_outbounds = {};
        flushWaiters(false);
    });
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

void CoreProgram::handle(const QString &method, const QString &id, const QJsonValue &data)
{
    const QString empty;
    if (method == QLatin1String("initClash")) {
        m_home = data.toString();
        m_initialised = true;
        reply(method, id, true);
    } else if (method == QLatin1String("getIsInit")) {
        reply(method, id, m_initialised);
    } else if (method == QLatin1String("forceGc")) {
        reply(method, id, true);
    } else if (method == QLatin1String("validateConfig")) {
        reply(method, id, validateConfig(data.toString()));
    } else if (method == QLatin1String("updateConfig")) {
        reply(method, id, updateConfig(data.toString()));
    } else if (method == QLatin1String("getProxies")) {
        reply(method, id, jsonText(m_router.proxies()));
    } else if (method == QLatin1String("changeProxy")) {
        reply(method, id, changeProxy(data.toString()));
    } else if (method == QLatin1String("getTraffic")) {
        const TrafficCounters now = m_mixed.counters;
        reply(method, id,
              jsonText(trafficJson(now.up - m_lastSample.up, now.down - m_lastSample.down)));
        m_lastSample = now;
    } else if (method == QLatin1String("getTotalTraffic")) {
        reply(method, id, jsonText(trafficJson(m_mixed.counters.up, m_mixed.counters.down)));
    } else if (method == QLatin1String("resetTraffic")) {
        m_mixed.counters = {};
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
        QString error;
        const bool ok = startListener(&error);
        if (!ok)
            log(QStringLiteral("error"), error);
        reply(method, id, ok);
    } else if (method == QLatin1String("stopListener")) {
        m_mixed.close();
        reply(method, id, true);
    } else if (method == QLatin1String("shutdown")) {
        reply(method, id, true);
        quit();
    } else if (method != QLatin1String("message")) {
        reply(method, id, QJsonValue::Null);
    }
}

QString CoreProgram::validateConfig(const QString &yaml) const
{
    QString error;
    const std::optional<Profile> profile = Profile::parse(yaml.toUtf8(), &error);
    if (!profile)
        return error;
    if (!profile->nodes.isEmpty() && EngineProcess::program().isEmpty())
        return QStringLiteral("the engine program v2ray is not installed");
    return {};
}

QString CoreProgram::updateConfig(const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString profileId = params.value(QStringLiteral("profile-id")).toString();
    const QJsonObject config = params.value(QStringLiteral("config")).toObject();
    const QJsonObject extended = params.value(QStringLiteral("params")).toObject();

    Profile profile;
    if (!profileId.isEmpty()) {
        static const QRegularExpression safeId(QStringLiteral("^[A-Za-z0-9_-]+$"));
        if (!safeId.match(profileId).hasMatch())
            return QStringLiteral("profile id \"%1\" is not valid").arg(profileId);
        QFile file(m_home + QStringLiteral("/profiles/") + profileId + QStringLiteral(".yaml"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the profile %1").arg(file.fileName());
        QString error;
        std::optional<Profile> parsed = Profile::parse(file.readAll(), &error);
        if (!parsed)
            return error;
        profile = *parsed;
    }
    for (const QString &line : std::as_const(profile.skipped))
        log(QStringLiteral("warning"), line);

    // The nodes go to the engine; it restarts only when they changed.
    QJsonArray outbounds;
    for (const ProfileNode &node : std::as_const(profile.nodes))
        outbounds.append(*EngineConfig::outbound(node).settings);
    if (outbounds != m_outbounds || !m_engine.isRunning()) {
        m_engine.stop();
        // What waited for the engine that stopped is refused, not left waiting.
        flushWaiters(false);
        m_outbounds = {};
        m_ports.clear();
        if (!profile.nodes.isEmpty()) {
            const QList<quint16> ports = EngineProcess::freePorts(int(profile.nodes.size()));
            QString error;
            if (ports.isEmpty())
                return QStringLiteral("no free loopback port for the engine");
            if (!m_engine.start(EngineConfig::build(profile.nodes, ports), ports, &error))
                return error;
            m_ports = ports;
            m_outbounds = outbounds;
        }
    }

    m_router.setProfile(profile);
    const QString mode = config.value(QStringLiteral("mode")).toString();
    m_router.setMode(mode == QLatin1String("global")   ? Router::Mode::global
                     : mode == QLatin1String("direct") ? Router::Mode::direct
                                                       : Router::Mode::rule);
    const QJsonObject selected = extended.value(QStringLiteral("selected-map")).toObject();
    for (auto it = selected.begin(); it != selected.end(); ++it)
        m_router.select(it.key(), it.value().toString());
    m_testUrl = extended.value(QStringLiteral("test-url")).toString();

    int port = config.value(QStringLiteral("mixed-port")).toInt();
    if (port <= 0 || port > 65535)
        port = profile.mixedPort > 0 && profile.mixedPort <= 65535 ? profile.mixedPort : 7890;
    m_mixedPort = quint16(port);
    if (m_mixed.isListening() && m_mixed.port() != m_mixedPort) {
        QString error;
        if (!startListener(&error))
            return error;
    }
    return {};
}

QString CoreProgram::changeProxy(const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString group = params.value(QStringLiteral("group-name")).toString();
    const QString proxy = params.value(QStringLiteral("proxy-name")).toString();
    if (!m_router.select(group, proxy))
        return QStringLiteral("group \"%1\" has no member \"%2\"").arg(group, proxy);
    log(QStringLiteral("info"), QStringLiteral("group \"%1\" now uses \"%2\"").arg(group, proxy));
    return {};
}

void CoreProgram::testDelay(const QString &id, const QString &json)
{
    const QJsonObject params = objectOf(json);
    const QString name = params.value(QStringLiteral("proxy-name")).toString();
    const QString requestedUrl = params.value(QStringLiteral("test-url")).toString();
    int timeout = params.value(QStringLiteral("timeout")).toInt(5000);
    if (timeout <= 0 || timeout > 5500)
        timeout = 5000;
    QString url = requestedUrl;
    if (url.isEmpty())
        url = m_testUrl.isEmpty() ? defaultTestUrl : m_testUrl;

    auto answer = [this, id, name, requestedUrl](int value) {
        m_router.setDelay(name, value);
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
        return DelayProbe::measure(url, 0, timeout, this, answer);
    const int node = route.node;
    whenEngineReady(this, [this, url, timeout, node, answer](bool ok) {
        if (!ok || node >= m_ports.size())
            return answer(-1);
        DelayProbe::measure(url, m_ports[node], timeout, this, answer);
    });
}

bool CoreProgram::startListener(QString *error)
{
    if (m_mixed.isListening() && m_mixed.port() != m_mixedPort)
        m_mixed.close();
    if (!m_mixed.listen(m_mixedPort, error))
        return false;
    log(QStringLiteral("info"), QStringLiteral("mixed port 127.0.0.1:%1").arg(m_mixed.port()));
    return true;
}

void CoreProgram::resolve(const QString &host, quint16 port, QObject *context,
                          std::function<void(ForwardTarget)> done)
{
    const Router::Route route = m_router.route(host, port);
    const QString where = QStringLiteral("%1:%2 via %3").arg(host).arg(port).arg(route.why);
    if (route.kind == Router::Route::Kind::reject) {
        log(QStringLiteral("info"), where + QStringLiteral(" (refused)"));
        return done({ForwardTarget::Kind::reject, 0});
    }
    log(QStringLiteral("debug"), where);
    if (route.kind == Router::Route::Kind::direct)
        return done({ForwardTarget::Kind::direct, 0});
    const int node = route.node;
    whenEngineReady(context, [this, node, done](bool ok) {
        if (!ok || node >= m_ports.size())
            return done({ForwardTarget::Kind::reject, 0});
        done({ForwardTarget::Kind::socks, m_ports[node]});
    });
}

void CoreProgram::whenEngineReady(QObject *context, std::function<void(bool)> then)
{
    if (m_engine.isReady())
        return then(true);
    if (!m_engine.isRunning())
        return then(false);
    m_waiters.append({QPointer<QObject>(context), std::move(then)});
}

void CoreProgram::flushWaiters(bool ready)
{
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &[context, then] : waiters)
        if (context)
            then(ready);
}

void CoreProgram::log(const QString &level, const QString &text)
{
    std::fprintf(stdout, "[%s] %s\n", qPrintable(level), qPrintable(text));
    std::fflush(stdout);
    if (m_logging)
        m_channel.push(QStringLiteral("log"), QJsonObject{{QStringLiteral("LogLevel"), level},
                                                          {QStringLiteral("Payload"), text}});
}

void CoreProgram::quit()
{
    m_channel.flush();
    m_mixed.close();
    m_engine.stop();
    QCoreApplication::quit();
}

} // namespace talvcore
