/*
 * Captures the process's Qt messages and gives each test its own script and journal paths for the
 * core. SetUp publishes those paths through the environment and shortens the timings before a test
 * calls startService; TearDown undoes both but leaves the message handler installed. The journal
 * is read afresh at each call.
 */
#include "core_fixture.h"

#include "support/test_support.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>

namespace talv::test {

namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // Qt may call the handler from several threads. The lock ends before the message is passed
        // on, so slow output does not hold up other captures.
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QStringList capturedLog()
{
    QMutexLocker lock(&logMutex);
    return logLines;
}

void clearLog()
{
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

bool logContains(const QString &text)
{
    const QStringList lines = capturedLog();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.contains(text); });
}

void CoreChannelTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // Installed once per process: a second install would return captureMessage itself as the
    // previous handler, and it would then call itself without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(captureMessage);
    clearLog();
    // The copy must come before the scaling, or TearDown would put the shortened timings back.
    m_savedTimings = timings();
    timings() = Timings::scaled(0.2);
    writeScript({});
    qputenv("TALV_CORE_SCRIPT", scriptPath().toLocal8Bit());
    qputenv("TALV_CORE_JOURNAL", journalPath().toLocal8Bit());
}

void CoreChannelTest::TearDown()
{
    qunsetenv("TALV_CORE_SCRIPT");
    qunsetenv("TALV_CORE_JOURNAL");
    timings() = m_savedTimings;
}

void CoreChannelTest::writeScript(const QJsonObject &script)
{
    ASSERT_TRUE(writeFile(scriptPath(), QJsonDocument(script).toJson()));
}

std::unique_ptr<CoreService> CoreChannelTest::startService(CoreServiceOptions options,
                                                           bool waitForConnection)
{
    if (options.corePath.isEmpty())
        options.corePath = QStringLiteral(TALV_CORE_PEER);
    auto service = std::make_unique<CoreService>(std::move(options));
    if (waitForConnection) {
        QSignalSpy connected(service.get(), &CoreService::connected);
        // A time-out only records a failure; the caller still gets the service.
        EXPECT_TRUE(connected.wait(15000)) << "the stand-in core did not connect";
    }
    return service;
}

QList<QJsonObject> CoreChannelTest::journal() const
{
    QList<QJsonObject> entries;
    for (const QByteArray &line : readLines(journalPath()))
        entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

QList<QJsonObject> CoreChannelTest::receivedRequests() const
{
    return coreRequests(journalPath());
}

QStringList CoreChannelTest::receivedMethods(int connection) const
{
    QStringList methods;
    for (const QJsonObject &entry : journal()) {
        if (!entry.contains(QStringLiteral("line")))
            continue;
        if (connection != 0 && entry.value(QStringLiteral("connection")).toInt() != connection)
            continue;
        // The received line is JSON text inside a JSON entry, hence the second parse. One that
        // does not parse adds an empty method name and keeps its place.
        const QJsonObject request =
            QJsonDocument::fromJson(entry.value(QStringLiteral("line")).toString().toUtf8())
                .object();
        methods.append(request.value(QStringLiteral("method")).toString());
    }
    return methods;
}

} // namespace talv::test
