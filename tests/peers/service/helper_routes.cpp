/*
 * Answers HTTP requests by running one child process on demand: a start request replaces the
 * current process, a stop request ends it, and a ping returns a text that can be changed. answer()
 * serves these routes, while control() sets the ping text and reports the process state, the
 * counters and the last start values. Ending the process is left to stopCore(), which start, stop,
 * reset() and the destructor share.
 */
#include "helper_routes.h"

#include <QJsonObject>

HelperRoutes::HelperRoutes(QObject *parent) : QObject(parent) {}

HelperRoutes::~HelperRoutes()
{
    stopCore();
}

std::optional<PeerAnswer> HelperRoutes::answer(const PeerRequest &request)
{
    if (request.method == "GET" && request.path == QLatin1String("/ping"))
        return PeerAnswer::text(m_handshake, "text/plain");
    if (request.method == "POST" && request.path == QLatin1String("/start")) {
        const QJsonObject body = request.jsonBody();
        const QJsonValue path = body.value(QStringLiteral("path"));
        const QJsonValue arg = body.value(QStringLiteral("arg"));
        if (!path.isString() || !arg.isString())
            return PeerAnswer::text("path and arg wanted", "text/plain", 400);
        // Counted before the launch, so a program that fails to start still counts, while a
        // request refused with 400 does not.
        ++m_starts;
        m_lastPath = path.toString();
        m_lastArg = arg.toString();
        // The old process has to go before m_core is overwritten, or its pointer would be lost.
        stopCore();
        m_core = new QProcess(this);
        m_core->setProgram(m_lastPath);
        m_core->setArguments({m_lastArg});
        m_core->setStandardInputFile(QProcess::nullDevice());
        m_core->setStandardOutputFile(QProcess::nullDevice());
        m_core->start();
        if (!m_core->waitForStarted(5000))
            return PeerAnswer::text("cannot start the program", "text/plain", 500);
        return PeerAnswer::text({}, "text/plain");
    }
    if (request.method == "POST" && request.path == QLatin1String("/stop")) {
        ++m_stops;
        stopCore();
        return PeerAnswer::text({}, "text/plain");
    }
    return std::nullopt;
}

PeerAnswer HelperRoutes::control(const PeerRequest &request)
{
    if (request.method == "POST") {
        const QJsonObject body = request.jsonBody();
        if (body.contains(QStringLiteral("handshake")))
            m_handshake = body.value(QStringLiteral("handshake")).toString().toUtf8();
    }
    // A process that exited by itself leaves m_core set, so the state is checked as well as the
    // pointer.
    const bool running = m_core && m_core->state() != QProcess::NotRunning;
    return PeerAnswer::json(QJsonObject{
        {QStringLiteral("handshake"), QString::fromUtf8(m_handshake)},
        {QStringLiteral("running"), running},
        {QStringLiteral("pid"), running ? double(m_core->processId()) : 0.0},
        {QStringLiteral("starts"), m_starts},
        {QStringLiteral("stops"), m_stops},
        {QStringLiteral("last_path"), m_lastPath},
        {QStringLiteral("last_arg"), m_lastArg},
    });
}

void HelperRoutes::reset()
{
    stopCore();
    m_handshake = defaultHandshake;
    m_starts = 0;
    m_stops = 0;
    m_lastPath.clear();
    m_lastArg.clear();
}

void HelperRoutes::stopCore()
{
    if (!m_core)
        return;
    if (m_core->state() != QProcess::NotRunning) {
        m_core->kill();
        m_core->waitForFinished(5000);
    }
    // Clearing the pointer after the delete lets stopCore() run again with nothing to stop.
    delete m_core;
    m_core = nullptr;
}
