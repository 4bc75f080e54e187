// The application library's one exported function; everything else in the library is hidden.

#include "app/app_entry.h"
#include "app/app_startup.h"
#ifdef TALV_TEST_HOOKS
#include "app/test_driver.h"
#endif

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

int runApplication(int argc, char **argv)
{
    // The toolkit wants a program name first; of the arguments only an app link is read.
    static char programName[] = "TALVERO";
    std::vector<char *> arguments{programName};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    int count = argc + 1;

    QApplication application(count, arguments.data());
    QApplication::setQuitOnLastWindowClosed(false);
    talv::AppStartup startup;
    startup.setArguments(QCoreApplication::arguments().mid(1));
#ifdef TALV_TEST_HOOKS
    talv::TestDriver::fromEnvironment(startup);
#endif
    QTimer::singleShot(0, &startup, [&startup] {
        startup.main([](std::optional<talv::StepFailure> failure) {
            if (!failure)
                return;
            // Nothing of the screens has started: end rather than stay as an invisible process.
            std::fprintf(stderr, "TALVERO: start-up failed at step \"%s\": %s\n",
                         qPrintable(failure->step), qPrintable(failure->error));
            QCoreApplication::exit(1);
        });
    });
    return QApplication::exec();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int talv_app_main(int argc, char **argv)
{
    return runApplication(argc, argv);
}
