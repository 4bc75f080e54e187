#include "app/app_engine.h"

#include "app/app_startup.h"
#include "app/app_window.h"
#include "app/module_media_facilities.h"
#include "platform/media_facilities.h"
#include "service_api/ciphers.h"
#include "ui_kit/image_cache.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace talv {

std::unique_ptr<AppEngine> AppEngine::create(std::vector<std::string> arguments)
{
    if (QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<AppEngine>(new AppEngine(std::move(arguments)));
}

AppEngine::AppEngine(std::vector<std::string> arguments)
    : m_ciphersReady(std::async(std::launch::async, prepareCiphers)),
      m_arguments(std::move(arguments))
{
    // The toolkit wants a program name first; of the arguments only an app link is read.
    static char programName[] = "TALVERO";
    m_argv.push_back(programName);
    for (std::string &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argc = static_cast<int>(m_argv.size());
    m_argv.push_back(nullptr);
    // Each layer logs under its own category; the lines keep their plain form, the text alone
    // (QT_MESSAGE_PATTERN still shows the category when wanted).
    qSetMessagePattern(QStringLiteral("%{message}"));
    m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    QGuiApplication::setDesktopFileName(QLatin1String(desktopFileName));
    // The font list may be made on any thread; the first text measured waits for it.
    m_fontsListed = std::async(std::launch::async, [] { (void)QFontDatabase::families(); });
    // The camera and sound come from the media module beside the application library, loaded
    // once they are wanted: the toolkit's media layer is not loaded before the first window.
    if (!MediaFacilities::current())
        MediaFacilities::install(std::make_shared<ModuleMediaFacilities>(
            QCoreApplication::applicationDirPath() + QStringLiteral("/data/media.so")));
    // The desktop pictures are deciphered on a worker while start-up's first steps run (it reads
    // the deployment's settings, which need the application object).
    decipherImagesAhead();
    QApplication::setQuitOnLastWindowClosed(false);
    m_application->installEventFilter(this);
}

AppEngine::~AppEngine()
{
    m_application->removeEventFilter(this);
    m_startup.reset();
    dropImagesAhead();
    if (m_fontsListed.valid())
        m_fontsListed.wait();
    m_application.reset();
}

void AppEngine::startApplication()
{
    if (m_startup)
        return;
    m_startup = std::make_unique<AppStartup>();
    m_startup->setArguments(QCoreApplication::arguments().mid(1));
    emit applicationStarting(*m_startup);
    AppStartup *startup = m_startup.get();
    QTimer::singleShot(0, startup, [startup] {
        startup->main([](const Result<void, StepFailure> &outcome) {
            if (outcome.ok())
                return;
            // Nothing of the screens has started: end rather than stay as an invisible process.
            const StepFailure &failure = outcome.error();
            std::fprintf(stderr, "TALVERO: start-up failed at step \"%s\": %s\n",
                         qPrintable(failure.step), qPrintable(failure.error.message));
            QCoreApplication::exit(1);
        });
    });
}

AppWindow *AppEngine::window() const
{
    return m_startup ? m_startup->window() : nullptr;
}

int AppEngine::run()
{
    return QApplication::exec();
}

void AppEngine::registerPlugin(const std::string &name)
{
    m_plugins.push_back(name);
}

void AppEngine::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrame = std::move(callback);
}

void AppEngine::redraw()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            widget->update();
    }
}

void AppEngine::reloadSystemFonts()
{
    QCoreApplication::postEvent(m_application.get(), new QEvent(QEvent::ApplicationFontChange));
}

bool AppEngine::eventFilter(QObject *watched, QEvent *event)
{
    if (m_nextFrame && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        // Called once the paint has been handled and the frame delivered.
        QTimer::singleShot(0, this, [callback = std::exchange(m_nextFrame, {})] { callback(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace talv
