#pragma once

#include "base/timings.h"
#include "core_bridge/core_service.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace talv::test {

// What a request ended with.
template <class T> struct Outcome
{
    T value;
    bool answered = false; // by the core's reply, not by the time-out
};

// Waits for a request to end (at most `ms`); nullopt when it did not.
template <class T> std::optional<Outcome<T>> awaitCall(const CoreCall<T> &call, int ms = 15000)
{
    const std::shared_ptr<CoreRequest> request = call.request();
    std::optional<Outcome<T>> outcome;
    // A real event loop: QTest::qWaitFor sleeps between its passes, which would slow down
    // everything that needs many passes (such as reading a flood of output).
    QEventLoop loop;
    call.then(&loop, [&](const T &value) {
        outcome = Outcome<T>{value, request->answered()};
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return outcome;
}

// Debug and warning output of this process since the last clearLog().
QStringList capturedLog();
void clearLog();
bool logContains(const QString &text);

// Runs CoreService against the stand-in core: each test writes the core's script and journal in
// its own folder (the child core finds them through its environment).
class CoreChannelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in's behaviour for the following starts of the core.
    void writeScript(const QJsonObject &script);
    // A service whose core is the stand-in; waits for the core's connection unless told not to.
    std::unique_ptr<CoreService> startService(CoreServiceOptions options = {},
                                              bool waitForConnection = true);
    // Journal of the stand-in: its connection events and every line it received.
    [[nodiscard]] QList<QJsonObject> journal() const;
    // Methods of the requests the stand-in received (on `connection`, or on any when 0).
    [[nodiscard]] QStringList receivedMethods(int connection = 0) const;
    // The received request objects, in order.
    [[nodiscard]] QList<QJsonObject> receivedRequests() const;
    [[nodiscard]] QString scriptPath() const
    {
        return m_dir.filePath(QStringLiteral("script.json"));
    }
    [[nodiscard]] QString journalPath() const
    {
        return m_dir.filePath(QStringLiteral("journal.jsonl"));
    }

    QTemporaryDir m_dir;
    Timings m_savedTimings;
};

} // namespace talv::test
