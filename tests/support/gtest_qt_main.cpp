// Entry point of the GoogleTest programs: a Qt application object exists for the whole run so
// tests can use sockets, timers, QSignalSpy and QTest::qWaitFor.
//
// One program holds the tests of every source file of its folder. When TALV_TEST_SOURCE names one
// of those files (CTest runs each file on its own that way), only that file's tests run, in a
// process of their own as if the file were a program by itself; a name that matches no test
// fails the run. An explicit --gtest_filter wins.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool endsWithFile(const std::string &path, const std::string &file)
{
    if (path.size() < file.size() || path.compare(path.size() - file.size(), file.size(), file) != 0)
        return false;
    return path.size() == file.size() || path[path.size() - file.size() - 1] == '/'
        || path[path.size() - file.size() - 1] == '\\';
}

// Limits the run to the tests defined in `file`; false when it holds none.
bool selectSourceFile(const std::string &file)
{
    std::string filter;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo &info = *suite.GetTestInfo(j);
            if (!endsWithFile(info.file(), file))
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(info.test_suite_name()) + '.' + info.name();
        }
    }
    if (filter.empty())
        return false;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char *source = std::getenv("TALV_TEST_SOURCE");
    if (source && *source && GTEST_FLAG_GET(filter) == "*" && !selectSourceFile(source)) {
        std::fprintf(stderr, "no test is defined in %s\n", source);
        return 1;
    }
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
