#pragma once

// The services a test program builds for itself, in place of start-up: the ones of the layers the
// program links, built in start-up's order before the first test and freed in reverse order after
// the last. A test that wants a service of its own builds one and puts it in its slot
// (ServiceSlot) for as long as it needs it.

#include <QString>

#include <memory>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace talv {
class MemorySecretStore;
} // namespace talv

namespace talv::test {

[[nodiscard]] std::shared_ptr<void> makeTestServices();

// One test's own set of services, standing in front of the program's while it lives: the home
// folder `home` in force, then the services of the layers the program links built anew in
// start-up's order (with an in-memory secret store and no screen services installed), so that no
// preference, secret, account, toast or controller of one test is seen by the next. Freed in
// reverse order at the end, and the home folder given back.
class FreshServices final
{
public:
    explicit FreshServices(const QString &home);
    ~FreshServices();
    FreshServices(const FreshServices &) = delete;
    FreshServices &operator=(const FreshServices &) = delete;

    // The set's secret store (programs that link the platform layer).
    [[nodiscard]] MemorySecretStore &secrets() const;

private:
    std::shared_ptr<void> m_set;
    MemorySecretStore *m_secrets = nullptr;
};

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
