#include "app/test_driver.h"

#include "app/app_root.h"
#include "app/app_root_state.h"
#include "app/app_startup.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "records/app_state.h"
#include "records/live_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

namespace talv {

TestDriver *TestDriver::fromEnvironment(AppStartup &startup)
{
    const QString scriptFile = qEnvironmentVariable("TALV_TEST_DRIVER");
    if (scriptFile.isEmpty())
        return nullptr;
    QFile file(scriptFile);
    QJsonArray script;
    if (file.open(QIODevice::ReadOnly))
        script = QJsonDocument::fromJson(file.readAll()).array();
    else
        qWarning().noquote() << "[TestDriver] cannot read" << scriptFile;
    return new TestDriver(startup, script, qEnvironmentVariable("TALV_TEST_REPORT"));
}

TestDriver::TestDriver(AppStartup &startup, QJsonArray script, const QString &reportFile)
    : QObject(&startup), m_startup(startup), m_script(std::move(script)), m_report(reportFile)
{
    if (!reportFile.isEmpty() && !m_report.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning().noquote() << "[TestDriver] cannot write" << reportFile;
    report(QStringLiteral("driverReady"));
    QTimer::singleShot(0, this, &TestDriver::start);
}

void TestDriver::report(const QString &event, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    if (m_report.isOpen()) {
        m_report.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
        m_report.flush();
    }
}

void TestDriver::start()
{
    // The window and the root appear during start-up; watch for them until they are there.
    auto *watch = new QTimer(this);
    watch->setInterval(5);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        AppWindow *window = m_startup.window();
        AppRoot *root = m_startup.root();
        if (!window || !root)
            return;
        watch->stop();
        watch->deleteLater();
        if (window->isVisible())
            report(QStringLiteral("windowShown"));
        else
            connect(window, &AppWindow::firstShown, this, [this] { report(QStringLiteral("windowShown")); });
        const auto frameDone = [this, root] {
            m_firstFrame = true;
            QWidget *top = root->navigator().top();
            report(QStringLiteral("firstFrame"),
                   {{QStringLiteral("screen"), top ? top->objectName() : QString()}});
        };
        if (root->state().firstFrameRan())
            frameDone();
        else
            connect(root, &AppRoot::firstFrameDone, this, frameDone);
        connect(&root->navigator(), &Navigator::topChanged, this, [this](QWidget *screen) {
            report(QStringLiteral("screen"), {{QStringLiteral("name"), screen->objectName()}});
        });
    });
    watch->start();
    runNext();
}

void TestDriver::runNext()
{
    if (m_next >= m_script.size())
        return;
    const QJsonObject command = m_script.at(m_next++).toObject();
    if (command.contains(QStringLiteral("wait"))) {
        waitFor(command.value(QStringLiteral("wait")).toString(),
                command.value(QStringLiteral("timeout_ms")).toInt(20000));
        return;
    }
    try {
        perform(command);
    } catch (const std::exception &error) {
        fail(QString::fromLocal8Bit(error.what()));
        return;
    }
    QTimer::singleShot(0, this, &TestDriver::runNext);
}

bool TestDriver::holds(const QString &condition) const
{
    const AppHolders &holders = m_startup.holders();
    if (condition == QLatin1String("firstFrame"))
        return m_firstFrame;
    if (!holders.complete())
        return false;
    if (condition == QLatin1String("initialised"))
        return holders.appState->isInit() && !holders.appState->groups().isEmpty();
    if (condition == QLatin1String("connected"))
        return holders.liveState->runTime().has_value();
    if (condition == QLatin1String("traffic"))
        return !holders.liveState->traffics().isEmpty();
    if (condition == QLatin1String("stopped"))
        return !holders.liveState->runTime().has_value();
    return false;
}

void TestDriver::waitFor(const QString &condition, int timeoutMs)
{
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    connect(poll, &QTimer::timeout, this, [this, poll, elapsed, condition, timeoutMs] {
        if (holds(condition)) {
            poll->stop();
            poll->deleteLater();
            report(QStringLiteral("reached"), {{QStringLiteral("condition"), condition}});
            runNext();
        } else if (elapsed->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            fail(QStringLiteral("timed out waiting for ") + condition);
        }
    });
    poll->start();
}

void TestDriver::perform(const QJsonObject &command)
{
    const QString operation = command.value(QStringLiteral("do")).toString();
    if (operation == QLatin1String("grab")) {
        const QString file = command.value(QStringLiteral("file")).toString();
        const bool saved = m_startup.window() && m_startup.window()->grab().save(file);
        report(QStringLiteral("grabbed"), {{QStringLiteral("file"), file}, {QStringLiteral("ok"), saved}});
    } else if (operation == QLatin1String("report")) {
        const AppHolders &holders = m_startup.holders();
        QJsonObject state;
        if (holders.complete()) {
            state.insert(QStringLiteral("isInit"), holders.appState->isInit());
            state.insert(QStringLiteral("groups"), holders.appState->groups().size());
            state.insert(QStringLiteral("traffics"), holders.liveState->traffics().size());
            state.insert(QStringLiteral("running"), holders.liveState->runTime().has_value());
        }
        report(QStringLiteral("state"), state);
    } else if (operation == QLatin1String("exit")) {
        report(QStringLiteral("exiting"));
        QCoreApplication::exit(0);
    } else {
        throw std::runtime_error("unknown operation " + operation.toStdString());
    }
}

void TestDriver::fail(const QString &why)
{
    qWarning().noquote() << "[TestDriver]" << why;
    report(QStringLiteral("failed"), {{QStringLiteral("why"), why}});
    QCoreApplication::exit(3);
}

} // namespace talv
