#include "app/test_driver.h"

#include "app/app_root.h"
#include "app/app_root_state.h"
#include "app/app_startup.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "control/profile_manager.h"
#include "control/profile_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/enum_traits.h"
#include "records/live_state.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/plan_usage_api.h"
#include "service_api/subscription_api.h"
#include "ui_kit/confirm_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

namespace talv {

namespace {

// The confirm dialog on screen, if any (the overlay layer's).
ConfirmDialog *openDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<ConfirmDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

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
            connect(window, &AppWindow::firstShown, this,
                    [this] { report(QStringLiteral("windowShown")); });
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
    QPointer<TestDriver> self(this);
    const auto next = [self] {
        if (self)
            QTimer::singleShot(0, self, &TestDriver::runNext);
    };
    try {
        perform(command, next);
    } catch (const std::exception &error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
}

bool TestDriver::holds(const QString &condition) const
{
    const AppHolders &holders = m_startup.holders();
    if (condition == QLatin1String("firstFrame"))
        return m_firstFrame;
    if (condition == QLatin1String("dialog"))
        return openDialog() != nullptr;
    if (!holders.complete())
        return false;
    if (condition == QLatin1String("profile"))
        return holders.config->currentProfile().has_value();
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

QJsonObject TestDriver::state() const
{
    const AppHolders &holders = m_startup.holders();
    QJsonObject state;
    if (holders.complete()) {
        state.insert(QStringLiteral("isInit"), holders.appState->isInit());
        state.insert(QStringLiteral("groups"), holders.appState->groups().size());
        state.insert(QStringLiteral("traffics"), holders.liveState->traffics().size());
        state.insert(QStringLiteral("running"), holders.liveState->runTime().has_value());
        state.insert(QStringLiteral("profiles"), holders.config->profiles().size());
        if (const std::optional<Profile> current = holders.config->currentProfile())
            state.insert(QStringLiteral("profileUrl"), current->url);
    }
    state.insert(QStringLiteral("updateLoop"), GlobalState::instance().updateTimerPending());
    state.insert(QStringLiteral("corePid"), CoreInterface::instance().service().childPid());
    return state;
}

void TestDriver::perform(const QJsonObject &command, const std::function<void()> &next)
{
    const QString operation = command.value(QStringLiteral("do")).toString();
    const AppHolders holders = m_startup.holders();
    AppController *controller = GlobalState::instance().appController();
    if (operation == QLatin1String("grab")) {
        const QString file = command.value(QStringLiteral("file")).toString();
        const bool saved = m_startup.window() && m_startup.window()->grab().save(file);
        report(QStringLiteral("grabbed"),
               {{QStringLiteral("file"), file}, {QStringLiteral("ok"), saved}});
        next();
    } else if (operation == QLatin1String("report")) {
        report(QStringLiteral("state"), state());
        next();
    } else if (operation == QLatin1String("login")) {
        auto *auth = new AuthService(ApiClient::instance(), this);
        auth->login(command.value(QStringLiteral("email")).toString(),
                    command.value(QStringLiteral("password")).toString(),
                    [this, next](const Outcome<std::optional<JsonValue>> &outcome) {
                        report(QStringLiteral("loggedIn"), {{QStringLiteral("ok"), outcome.ok()}});
                        if (outcome.ok())
                            next();
                        else
                            fail(QStringLiteral("login failed"));
                    });
    } else if (operation == QLatin1String("loadPlan")) {
        auto *api = new PlanUsageApi(ApiClient::instance(), this);
        api->fetchUsage([this, next](const Outcome<std::optional<VpnPackageInfo>> &outcome) {
            AccountState &account = AccountState::instance();
            if (outcome.ok() && *outcome)
                account.setVpnPackageInfo(*outcome);
            report(QStringLiteral("plan"), {{QStringLiteral("active"), account.planActive()}});
            if (account.planActive())
                next();
            else
                fail(QStringLiteral("no active plan"));
        });
    } else if (operation == QLatin1String("importServiceProfile") ||
               operation == QLatin1String("importProfile")) {
        const auto import = [this, next](const QString &link) {
            AppController *controller = GlobalState::instance().appController();
            if (!controller || !ProfileServices::instance()) {
                fail(QStringLiteral("the profile machinery is not there yet"));
                return;
            }
            // Watched beside the node catalogue's listener, never in its place.
            if (m_watchedController != controller) {
                m_watchedController = controller;
                connect(controller, &AppController::profileRefreshed, this, [this](int index) {
                    report(QStringLiteral("profileRefreshed"), {{QStringLiteral("index"), index}});
                });
            }
            AccountState::instance().setSubscriptionLink(link);
            controller->refreshServiceProfile([this, next](const Status &status) {
                report(QStringLiteral("profileApplied"), state());
                if (!status.ok())
                    fail(QStringLiteral("profile import failed: ") + status.error());
                else
                    next();
            });
        };
        if (operation == QLatin1String("importProfile")) {
            import(command.value(QStringLiteral("url")).toString());
            return;
        }
        auto *api = new SubscriptionApi(ApiClient::instance(), this);
        api->fetchSubscriptionLink([this, import](const Outcome<QString> &outcome) {
            if (!outcome.ok() || outcome->isEmpty()) {
                fail(QStringLiteral("no subscription link"));
                return;
            }
            AccountState::instance().setSubscriptionLink(*outcome);
            import(*outcome);
        });
    } else if (operation == QLatin1String("startConnection")) {
        // The script names the status the start should end in (connected by default).
        const QString expected =
            command.value(QStringLiteral("expect")).toString(QStringLiteral("connected"));
        auto reported = std::make_shared<bool>(false);
        startConnection(
            [this, next, reported, expected](SDConnectStatus status) {
                report(QStringLiteral("status"), {{QStringLiteral("status"), enumWire(status)}});
                if (*reported || status == SDConnectStatus::connecting)
                    return;
                *reported = true;
                if (enumWire(status) == expected)
                    next();
                else
                    fail(QStringLiteral("the start ended in ") + enumWire(status));
            },
            [holders] { desktopBeforeStart(holders); });
    } else if (operation == QLatin1String("disconnect")) {
        desktopDisconnect(
            [this](SDConnectStatus status) {
                report(QStringLiteral("status"), {{QStringLiteral("status"), enumWire(status)}});
            },
            next);
    } else if (operation == QLatin1String("checkpoint")) {
        const QString name = command.value(QStringLiteral("name")).toString();
        QJsonObject fields = state();
        fields.insert(QStringLiteral("name"), name);
        report(QStringLiteral("checkpoint"), fields);
        const QString go = m_report.fileName() + QLatin1Char('.') + name + QStringLiteral(".go");
        auto *poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, this, [poll, go, next] {
            if (!QFile::exists(go))
                return;
            poll->stop();
            poll->deleteLater();
            next();
        });
        poll->start();
    } else if (operation == QLatin1String("answerDialog")) {
        ConfirmDialog *dialog = openDialog();
        if (!dialog)
            throw std::runtime_error("no dialog is open");
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("ConfirmDialogTitle"));
        QJsonObject fields{{QStringLiteral("title"), title ? title->text() : QString()},
                           {QStringLiteral("text"), dialog->content()->toPlainText()}};
        report(QStringLiteral("dialog"), fields);
        const bool confirm = command.value(QStringLiteral("confirm")).toBool(true);
        auto *button = dialog->findChild<QPushButton *>(
            confirm ? QStringLiteral("ConfirmDialogConfirm") : QStringLiteral("ConfirmDialogCancel"));
        if (!button)
            throw std::runtime_error("the dialog has no such button");
        button->click();
        next();
    } else if (operation == QLatin1String("exit")) {
        report(QStringLiteral("exiting"));
        if (controller)
            controller->handleExit();
        else
            endProcess();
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
