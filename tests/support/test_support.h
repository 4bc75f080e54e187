#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest/qtestcase.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace talv::test {

// While it lives, no file this process writes may grow past `bytes`: a write beyond fails (EFBIG,
// with SIGXFSZ ignored) as it would on a full disk.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// Path of a file under the source tree (fixtures).
QString sourcePath(const QString &relative);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes a whole file; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Lines of a text file, without terminators; blank lines dropped.
QList<QByteArray> readLines(const QString &path);

// The requests the stand-in core received ({"method", "data", "default-value", "id"}), in order,
// from its journal (TALV_CORE_JOURNAL).
QList<QJsonObject> coreRequests(const QString &journal);
// "group/node" of every changeProxy request in the stand-in core's journal, in order.
QStringList coreProxyChanges(const QString &journal);

// A loopback port free now, for a program under test to listen on later: below the range the
// system gives to outgoing connections, whose local ports (of the many connections of tests
// running beside) would otherwise take it before the program binds it.
quint16 quietLoopbackPort();

// Runs the event loop until `condition` holds or `milliseconds` have passed; false on a time-out.
// The waits of GoogleTest programs: ASSERT_TRUE(soon(...)) fails the test when the awaited state
// never comes, where the waits of Qt Test end a GoogleTest quietly, as if it had passed.
bool soon(const std::function<bool()> &condition, int milliseconds);

} // namespace talv::test

// Qt Test's waits report a time-out through Qt Test, which a GoogleTest program does not hear:
// they end the test quietly, as if it had passed. Outside a Qt Test program they do not build;
// wait with ASSERT_TRUE(soon(...)) instead.
#ifndef TALV_QT_TEST_PROGRAM
#define TALV_NO_QTEST_WAIT                                                                         \
    static_assert(false, "a GoogleTest program waits with ASSERT_TRUE(soon(...))")
#undef QTRY_VERIFY
#define QTRY_VERIFY(...) TALV_NO_QTEST_WAIT
#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(...) TALV_NO_QTEST_WAIT
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE
#define QTRY_COMPARE(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_EQ_WITH_TIMEOUT
#define QTRY_COMPARE_EQ_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_NE_WITH_TIMEOUT
#define QTRY_COMPARE_NE_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_LT_WITH_TIMEOUT
#define QTRY_COMPARE_LT_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_LE_WITH_TIMEOUT
#define QTRY_COMPARE_LE_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_GT_WITH_TIMEOUT
#define QTRY_COMPARE_GT_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(...) TALV_NO_QTEST_WAIT
#undef QTRY_COMPARE_GE_WITH_TIMEOUT
#define QTRY_COMPARE_GE_WITH_TIMEOUT(...) TALV_NO_QTEST_WAIT
#endif
