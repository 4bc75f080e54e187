// Entry point of the GoogleTest programs: a Qt application object exists for the whole run so
// tests can use sockets, timers, QSignalSpy and QTest::qWaitFor.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
