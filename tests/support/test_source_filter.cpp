#include "support/test_source_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace talv::test {

namespace {

bool endsWithFile(const std::string &path, const std::string &file)
{
    if (path.size() < file.size() ||
        path.compare(path.size() - file.size(), file.size(), file) != 0)
        return false;
    if (path.size() == file.size())
        return true;
    const char before = path[path.size() - file.size() - 1];
    return before == '/' || before == '\\';
}

} // namespace

bool selectTestSource()
{
    const char *source = std::getenv("TALV_TEST_SOURCE");
    if (!source || !*source || GTEST_FLAG_GET(filter) != "*")
        return true;
    std::string filter;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo &info = *suite.GetTestInfo(j);
            if (!endsWithFile(info.file(), source))
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(info.test_suite_name()) + '.' + info.name();
        }
    }
    if (filter.empty()) {
        std::fprintf(stderr, "no test is defined in %s\n", source);
        return false;
    }
    GTEST_FLAG_SET(filter, filter);
    return true;
}

} // namespace talv::test
