#pragma once

// The services a test program builds for itself, in place of start-up: the ones of the layers the
// program links, built in start-up's order before the first test and freed in reverse order after
// the last. A test that wants a service of its own builds one and puts it in its slot
// (ServiceSlot) for as long as it needs it.

#include <memory>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace talv::test {

[[nodiscard]] std::shared_ptr<void> makeTestServices();

} // namespace talv::test

// QTEST_MAIN with the test services: made after the application object, freed before it.
#define TALV_QTEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        const std::shared_ptr<void> services = talv::test::makeTestServices();                     \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
