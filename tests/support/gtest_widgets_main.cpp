// Entry point of the GoogleTest programs that show widgets: a widget application object exists
// for the whole run.
#include "support/test_services.h"
#include "support/test_source_filter.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!talv::test::selectTestSource())
        return 1;
    QApplication app(argc, argv);
    const std::shared_ptr<void> services = talv::test::makeTestServices();
    return RUN_ALL_TESTS();
}
