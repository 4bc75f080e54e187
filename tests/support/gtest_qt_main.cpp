// Entry point of the GoogleTest programs: a Qt application object exists for the whole run so
// tests can use sockets, timers, QSignalSpy and QTest::qWaitFor.
#include "support/test_services.h"
#include "support/test_source_filter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!talv::test::selectTestSource())
        return 1;
    QCoreApplication app(argc, argv);
    const std::shared_ptr<void> services = talv::test::makeTestServices();
    return RUN_ALL_TESTS();
}
