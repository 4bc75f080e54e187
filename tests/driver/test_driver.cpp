#include "driver/test_driver.h"
#include "app/log_category.h"

#include "app/app_root.h"
#include "app/app_root_state.h"
#include "app/app_startup.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "app/system_tray.h"
#include "app/window_helper.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/global_state.h"
#include "control/profile_manager.h"
#include "control/profile_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "platform/code_scanners.h"
#include "platform/media_facilities.h"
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
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/styled_text.h"

#include "control/controller_registry.h"
#include "nodes/node_controller.h"
#include "ui_kit/screen_events.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace talv {

namespace {

// The tray menu's item of that text, submenus included.
QAction *trayAction(QMenu *menu, const QString &text)
{
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == text && !action->menu())
            return action;
        if (QAction *inner = trayAction(action->menu(), text))
            return inner;
    }
    return nullptr;
}

// The confirm dialog on screen, if any.
ConfirmDialog *openDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<ConfirmDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The visible widget with that object name, in any window (popups included); null when none.
QWidget *visibleWidget(const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Where a click on `widget` lands for the command: the centre of the item whose text is "item"
// (scrolled into view first), of the rectangle property named "rect", or of the widget.
std::optional<std::pair<QWidget *, QPoint>> clickTarget(QWidget *widget, const QJsonObject &command)
{
    const QString item = command.value(QStringLiteral("item")).toString();
    if (!item.isEmpty()) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model())
            return std::nullopt;
        const QModelIndexList found = view->model()->match(
            view->model()->index(0, 0), Qt::DisplayRole, item, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return std::nullopt;
        view->scrollTo(found.first());
        return std::make_pair(view->viewport(), view->visualRect(found.first()).center());
    }
    // A widget on a page that scrolls is scrolled into view first, as a user drags it there.
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(widget, 0, 0);
            break;
        }
    }
    const QString rect = command.value(QStringLiteral("rect")).toString();
    if (!rect.isEmpty()) {
        const QVariant value = widget->property(rect.toLatin1().constData());
        if (!value.canConvert<QRect>() || value.toRect().isEmpty())
            return std::nullopt;
        return std::make_pair(widget, value.toRect().center());
    }
    return std::make_pair(widget, widget->rect().center());
}

// What a text widget shows: a styled text, a label, a QR code's text; none for other widgets.
std::optional<QString> shownText(const QWidget *widget)
{
    if (const auto *text = qobject_cast<const StyledText *>(widget))
        return text->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *code = qobject_cast<const QrCodeView *>(widget))
        return code->text();
    return std::nullopt;
}

// Whether `shown` is `wanted`: "=<text>" the same text, "~<pattern>" a match of the expression.
bool textMatches(const QString &shown, QStringView wanted)
{
    if (wanted.startsWith(u'~'))
        return QRegularExpression(wanted.mid(1).toString()).match(shown).hasMatch();
    return wanted.startsWith(u'=') && shown == wanted.mid(1);
}

// The keys a remote control or a keyboard gives, by name, with the text they carry.
std::optional<std::pair<Qt::Key, QString>> namedKey(const QString &name)
{
    static const QHash<QString, std::pair<Qt::Key, QString>> keys{
        {QStringLiteral("Up"), {Qt::Key_Up, QString()}},
        {QStringLiteral("Down"), {Qt::Key_Down, QString()}},
        {QStringLiteral("Left"), {Qt::Key_Left, QString()}},
        {QStringLiteral("Right"), {Qt::Key_Right, QString()}},
        {QStringLiteral("Return"), {Qt::Key_Return, QStringLiteral("\r")}},
        {QStringLiteral("Enter"), {Qt::Key_Enter, QStringLiteral("\r")}},
        {QStringLiteral("Select"), {Qt::Key_Select, QString()}},
        {QStringLiteral("Escape"), {Qt::Key_Escape, QStringLiteral("\x1b")}},
        {QStringLiteral("Backspace"), {Qt::Key_Backspace, QStringLiteral("\b")}},
    };
    const auto found = keys.constFind(name);
    if (found == keys.constEnd())
        return std::nullopt;
    return *found;
}

// The widget holding the keyboard focus, described for the report: its name (of the control it
// belongs to when it has none of its own, as the focus button inside a pill button) and whether
// the user can see where the focus is (a focus button shows its ring, a text field its cursor).
QJsonObject focusReport()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return {{QStringLiteral("focus"), QString()}, {QStringLiteral("shown"), false}};
    QString name;
    for (const QWidget *w = focused; w && name.isEmpty(); w = w->parentWidget())
        name = w->objectName();
    bool shown = focused->isVisible();
    if (const auto *button = qobject_cast<FocusButton *>(focused))
        shown = shown && button->glowing();
    else
        shown = shown && qobject_cast<QLineEdit *>(focused) != nullptr;
    return {{QStringLiteral("focus"), name}, {QStringLiteral("shown"), shown}};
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
        qCWarning(appLog).noquote() << "[TestDriver] cannot read" << scriptFile;
    return new TestDriver(startup, script, qEnvironmentVariable("TALV_TEST_REPORT"));
}

TestDriver::TestDriver(AppStartup &startup, QJsonArray script, const QString &reportFile)
    : QObject(&startup), m_startup(startup), m_script(std::move(script)), m_report(reportFile)
{
    // The program runs offscreen, where no system tray can exist: the test says whether the
    // desktop has one ("TALV_TEST_TRAY=none": it has none).
    SystemTray::setAvailableForTesting(qEnvironmentVariable("TALV_TEST_TRAY") !=
                                       QLatin1String("none"));
    if (!reportFile.isEmpty() && !m_report.open(QIODevice::WriteOnly | QIODevice::Append))
        qCWarning(appLog).noquote() << "[TestDriver] cannot write" << reportFile;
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
    QCoreApplication::instance()->installEventFilter(this);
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

bool TestDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !m_windowShown && watched == m_startup.window()) {
        m_windowShown = true;
        QCoreApplication::instance()->removeEventFilter(this);
        report(QStringLiteral("windowShown"));
    }
    return QObject::eventFilter(watched, event);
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
    if (condition == QLatin1String("windowHidden") || condition == QLatin1String("windowShown"))
        return m_startup.window() &&
               m_startup.window()->isVisible() == (condition == QLatin1String("windowShown"));
    if (condition == QLatin1String("windowMinimized"))
        return m_startup.window() && m_startup.window()->isVisible() &&
               m_startup.window()->isMinimized();
    if (condition == QLatin1String("framesPaused") || condition == QLatin1String("framesRunning"))
        return m_startup.window() &&
               m_startup.window()->framesPaused() == (condition == QLatin1String("framesPaused"));
    // "widget:<name>": a widget of that name is on screen; "property:<name>.<property>=<text>":
    // and its property reads that text.
    if (condition.startsWith(QLatin1String("widget:")))
        return visibleWidget(condition.mid(7)) != nullptr;
    // "gone:<name>": no widget of that name is on screen (any more).
    if (condition.startsWith(QLatin1String("gone:")))
        return visibleWidget(condition.mid(5)) == nullptr;
    // "focus:<name>": the widget of that name holds the keyboard focus, and it shows.
    if (condition.startsWith(QLatin1String("focus:"))) {
        const QJsonObject focus = focusReport();
        return focus.value(QStringLiteral("focus")).toString() == condition.mid(6) &&
               focus.value(QStringLiteral("shown")).toBool();
    }
    // "text:<name>=<text>": a text shown inside the widget of that name (a styled text, a label,
    // a QR code) reads <text>; "~<pattern>" as for a property.
    if (condition.startsWith(QLatin1String("text:"))) {
        const QString wanted = condition.mid(5);
        const qsizetype at = wanted.indexOf(QRegularExpression(QStringLiteral("[=~]")));
        QWidget *container = at < 0 ? nullptr : visibleWidget(wanted.left(at));
        if (!container)
            return false;
        const auto children = container->findChildren<QWidget *>();
        return std::any_of(children.begin(), children.end(), [&](const QWidget *child) {
            const std::optional<QString> shown = shownText(child);
            return shown && child->isVisible() && textMatches(*shown, QStringView(wanted).mid(at));
        });
    }
    // "count:<view>=<n>": the item view of that name lists n items.
    if (condition.startsWith(QLatin1String("count:"))) {
        const QString wanted = condition.mid(6);
        const qsizetype equals = wanted.indexOf(QLatin1Char('='));
        auto *view = qobject_cast<QAbstractItemView *>(visibleWidget(wanted.left(equals)));
        return equals > 0 && view && view->model() &&
               QString::number(view->model()->rowCount()) == wanted.mid(equals + 1);
    }
    // "current:<view>=<text>": the current item of that view (where its focus is) reads <text>.
    if (condition.startsWith(QLatin1String("current:"))) {
        const QString wanted = condition.mid(8);
        const qsizetype equals = wanted.indexOf(QLatin1Char('='));
        auto *view = qobject_cast<QAbstractItemView *>(visibleWidget(wanted.left(equals)));
        return equals > 0 && view && view->currentIndex().isValid() &&
               view->currentIndex().data(Qt::DisplayRole).toString() == wanted.mid(equals + 1);
    }
    // "toast:<text>": the toast on screen reads <text>.
    if (condition.startsWith(QLatin1String("toast:"))) {
        const OverlayLayer *layer = OverlayLayer::current();
        return layer && layer->currentToast() == condition.mid(6);
    }
    if (condition.startsWith(QLatin1String("node:"))) {
        const NodeController *nodes = ControllerRegistry::instance().find<NodeController>();
        return nodes && nodes->selectedName() == condition.mid(5);
    }
    // "~<pattern>" in place of "=<text>": a text that matches the regular expression.
    if (condition.startsWith(QLatin1String("property:"))) {
        const QString wanted = condition.mid(9);
        const qsizetype dot = wanted.indexOf(QLatin1Char('.'));
        const qsizetype equals = wanted.indexOf(QRegularExpression(QStringLiteral("[=~]")));
        if (dot < 0 || equals < dot)
            return false;
        QWidget *widget = visibleWidget(wanted.left(dot));
        if (!widget)
            return false;
        const QString shown =
            widget->property(wanted.mid(dot + 1, equals - dot - 1).toLatin1().constData())
                .toString();
        if (wanted.at(equals) == QLatin1Char('~'))
            return QRegularExpression(wanted.mid(equals + 1)).match(shown).hasMatch();
        return shown == wanted.mid(equals + 1);
    }
    // "item:<view>/<item>=<text>": the item of that view whose text is <item> shows <text> beside
    // it (its accessible description, what the view's painter draws there); "~<pattern>" as for
    // a property.
    if (condition.startsWith(QLatin1String("item:"))) {
        const QString wanted = condition.mid(5);
        const qsizetype slash = wanted.indexOf(QLatin1Char('/'));
        const qsizetype equals =
            slash < 0 ? -1 : wanted.indexOf(QRegularExpression(QStringLiteral("[=~]")), slash);
        if (slash < 0 || equals < slash)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(visibleWidget(wanted.left(slash)));
        if (!view || !view->model() || view->model()->rowCount() == 0)
            return false;
        const QModelIndexList found =
            view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                 wanted.mid(slash + 1, equals - slash - 1), 1, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        const QString shown = found.first().data(Qt::AccessibleDescriptionRole).toString();
        if (wanted.at(equals) == QLatin1Char('~'))
            return QRegularExpression(wanted.mid(equals + 1)).match(shown).hasMatch();
        return shown == wanted.mid(equals + 1);
    }
    if (!holders.complete())
        return false;
    if (condition == QLatin1String("profile"))
        return holders.config->currentProfile().has_value();
    // "profiles:<n>": n profiles are kept.
    if (condition.startsWith(QLatin1String("profiles:")))
        return QString::number(holders.config->profiles().size()) == condition.mid(9);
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
    if (const NodeController *nodes = ControllerRegistry::instance().find<NodeController>())
        state.insert(QStringLiteral("selectedNode"), nodes->selectedName());
    if (holders.complete())
        state.insert(QStringLiteral("mode"), enumWire(holders.clashConfig->mode()));
    state.insert(QStringLiteral("corePid"), CoreInterface::instance().service().childPid());
    // The QR code on screen, as a phone would read it.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *code = qobject_cast<QrCodeView *>(widget); code && code->isVisible())
            state.insert(QStringLiteral("qr"), code->text());
    }
    const QJsonObject focus = focusReport();
    for (auto it = focus.begin(); it != focus.end(); ++it)
        state.insert(it.key(), it.value());
    return state;
}

void TestDriver::perform(const QJsonObject &command, const std::function<void()> &next)
{
    const QString operation = command.value(QStringLiteral("do")).toString();
    AppController *controller = GlobalState::instance().appController();
    if (operation == QLatin1String("tray")) {
        // A click on the tray menu's item of that text, as the system's tray delivers it.
        WindowHelper *helper = WindowHelper::current();
        const QString item = command.value(QStringLiteral("item")).toString();
        QAction *action = helper ? trayAction(helper->tray().menu(), item) : nullptr;
        if (!action) {
            fail(QStringLiteral("no tray item ") + item);
            return;
        }
        action->trigger();
        next();
    } else if (operation == QLatin1String("closeWindow")) {
        // The system's close request (the title bar's or the task bar's close).
        if (m_startup.window())
            m_startup.window()->close();
        next();
    } else if (operation == QLatin1String("grab")) {
        const QString file = command.value(QStringLiteral("file")).toString();
        const bool saved = m_startup.window() && m_startup.window()->grab().save(file);
        report(QStringLiteral("grabbed"),
               {{QStringLiteral("file"), file}, {QStringLiteral("ok"), saved}});
        next();
    } else if (operation == QLatin1String("key") || operation == QLatin1String("press")) {
        pressKeys(command, next);
    } else if (operation == QLatin1String("click") || operation == QLatin1String("type")) {
        // Input as a user gives it: a left click (on an item, a named area or the middle of the
        // widget), or one key event per character (into the focused widget when none is named).
        const QString name = command.value(QStringLiteral("widget")).toString();
        QWidget *widget = name.isEmpty() && operation == QLatin1String("type")
                              ? QApplication::focusWidget()
                              : visibleWidget(name);
        if (!widget) {
            fail(QStringLiteral("no widget ") + name + QStringLiteral(" on screen"));
            return;
        }
        if (operation == QLatin1String("type")) {
            // "file": the text is what that file holds when the step runs (a code the test
            // learns while the client runs).
            QString text = command.value(QStringLiteral("text")).toString();
            if (const QString file = command.value(QStringLiteral("file")).toString();
                !file.isEmpty()) {
                QFile source(file);
                if (!source.open(QIODevice::ReadOnly)) {
                    fail(QStringLiteral("cannot read ") + file);
                    return;
                }
                text = QString::fromUtf8(source.readAll()).trimmed();
            }
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), {});
                QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), {});
            }
        } else {
            clickWhenUncovered(name, command, next);
            return;
        }
        report(QStringLiteral("input"),
               {{QStringLiteral("do"), operation}, {QStringLiteral("widget"), name}});
        next();
    } else if (operation == QLatin1String("camera")) {
        // The camera of the scanners made from now on sees these pictures, one a frame.
        QStringList pictures;
        for (const QJsonValue &picture : command.value(QStringLiteral("pictures")).toArray())
            pictures << picture.toString();
        MediaFacilities *media = MediaFacilities::current();
        CodeScanners::install(media ? media->makeCodeScanners(pictures) : nullptr);
        next();
    } else if (operation == QLatin1String("showHome")) {
        ScreenEvents::instance().requestHome();
        next();
    } else if (operation == QLatin1String("report")) {
        report(QStringLiteral("state"), state());
        next();
    } else if (operation == QLatin1String("login")) {
        auto *auth = new AuthService(ApiClient::instance(), this);
        auth->login(command.value(QStringLiteral("email")).toString(),
                    command.value(QStringLiteral("password")).toString(),
                    [this, next](const Result<std::optional<JsonValue>> &outcome) {
                        report(QStringLiteral("loggedIn"), {{QStringLiteral("ok"), outcome.ok()}});
                        if (outcome.ok())
                            next();
                        else
                            fail(QStringLiteral("login failed"));
                    });
    } else if (operation == QLatin1String("loadPlan")) {
        auto *api = new PlanUsageApi(ApiClient::instance(), this);
        api->fetchUsage([this, next](const Result<std::optional<VpnPackageInfo>> &outcome) {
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
            controller->refreshServiceProfile([this, next](const Result<> &status) {
                report(QStringLiteral("profileApplied"), state());
                if (!status.ok())
                    fail(QStringLiteral("profile import failed: ") + status.error().message);
                else
                    next();
            });
        };
        if (operation == QLatin1String("importProfile")) {
            import(command.value(QStringLiteral("url")).toString());
            return;
        }
        auto *api = new SubscriptionApi(ApiClient::instance(), this);
        api->fetchSubscriptionLink([this, import](const Result<QString> &outcome) {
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
        ConnectionSession *session = ConnectionSession::inUse();
        if (!session) {
            fail(QStringLiteral("no connection session"));
            return;
        }
        session->setFormSteps(ConnectionSession::desktopSteps());
        auto reported = std::make_shared<bool>(false);
        auto *watch = new QObject(this);
        connect(
            session, &ConnectionSession::statusChanged, watch,
            [this, next, reported, expected, watch](SDConnectStatus status) {
                report(QStringLiteral("status"), {{QStringLiteral("status"), enumWire(status)}});
                if (*reported || status == SDConnectStatus::connecting)
                    return;
                *reported = true;
                watch->deleteLater();
                if (enumWire(status) == expected)
                    next();
                else
                    fail(QStringLiteral("the start ended in ") + enumWire(status));
            });
        session->start();
    } else if (operation == QLatin1String("disconnect")) {
        ConnectionSession *session = ConnectionSession::inUse();
        if (!session) {
            fail(QStringLiteral("no connection session"));
            return;
        }
        report(QStringLiteral("status"),
               {{QStringLiteral("status"), enumWire(SDConnectStatus::wait)}});
        session->stop([next](const Result<> &) { next(); });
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
        const auto *title = dialog->findChild<QLabel *>(QStringLiteral("ConfirmDialogTitle"));
        QJsonObject fields{{QStringLiteral("title"), title ? title->text() : QString()},
                           {QStringLiteral("text"), dialog->content()->toPlainText()}};
        report(QStringLiteral("dialog"), fields);
        const bool confirm = command.value(QStringLiteral("confirm")).toBool(true);
        auto *button =
            dialog->findChild<QAbstractButton *>(confirm ? QStringLiteral("ConfirmDialogConfirm")
                                                         : QStringLiteral("ConfirmDialogCancel"));
        if (!button)
            throw std::runtime_error("the dialog has no such button");
        QTest::mouseClick(button, Qt::LeftButton);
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

void TestDriver::pressKeys(const QJsonObject &command, const std::function<void()> &next)
{
    const QString name = command.value(QStringLiteral("key")).toString();
    const std::optional<std::pair<Qt::Key, QString>> key = namedKey(name);
    if (!key) {
        fail(QStringLiteral("no key named ") + name);
        return;
    }
    // "key": that many presses ("count", 1 by default); "press": presses until the condition
    // "until" holds, at most "max" (10 by default). One press a turn of the event loop, as keys
    // come from a remote.
    const QString until = command.value(QStringLiteral("until")).toString();
    const int most = until.isEmpty() ? command.value(QStringLiteral("count")).toInt(1)
                                     : command.value(QStringLiteral("max")).toInt(10);
    auto *turns = new QTimer(this);
    turns->setInterval(0);
    auto pressed = std::make_shared<int>(0);
    const auto step = [this, turns, key = *key, name, until, most, pressed, next] {
        const auto end = [turns] {
            turns->stop();
            turns->deleteLater();
        };
        if (until.isEmpty() ? *pressed == most : holds(until)) {
            end();
            next();
            return;
        }
        if (*pressed == most) {
            end();
            fail(QStringLiteral("%1 pressed %2 times, and still not %3 (the focus is on \"%4\")")
                     .arg(name)
                     .arg(most)
                     .arg(until, focusReport().value(QStringLiteral("focus")).toString()));
            return;
        }
        // The key goes where a keyboard's would: to the widget that has the focus.
        QWidget *focused = QApplication::focusWidget();
        if (!focused) {
            end();
            fail(QStringLiteral("no widget has the focus for ") + name);
            return;
        }
        ++*pressed;
        QTest::sendKeyEvent(QTest::Press, focused, key.first, key.second, {});
        if (QWidget *now = QApplication::focusWidget())
            QTest::sendKeyEvent(QTest::Release, now, key.first, key.second, {});
        QJsonObject fields = focusReport();
        fields.insert(QStringLiteral("do"), QStringLiteral("key"));
        fields.insert(QStringLiteral("key"), name);
        report(QStringLiteral("input"), fields);
    };
    connect(turns, &QTimer::timeout, this, step);
    turns->start();
}

void TestDriver::clickWhenUncovered(const QString &name, const QJsonObject &command,
                                    const std::function<void()> &next)
{
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    const int timeoutMs = command.value(QStringLiteral("timeout_ms")).toInt(20000);
    const auto attempt = [this, poll, elapsed, name, command, next, timeoutMs] {
        if (!poll->isActive())
            return;
        QWidget *widget = visibleWidget(name);
        const auto target = widget ? clickTarget(widget, command) : std::nullopt;
        QString cover = QStringLiteral("nothing to click in ") + name;
        if (target) {
            QWidget *window = target->first->window();
            const QPoint at = target->first->mapTo(window, target->second);
            QWidget *hit = window->childAt(at);
            if (!hit)
                hit = window;
            if (window->windowHandle() &&
                (hit == target->first || target->first->isAncestorOf(hit))) {
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
                report(QStringLiteral("input"), {{QStringLiteral("do"), QStringLiteral("click")},
                                                 {QStringLiteral("widget"), name}});
                next();
                return;
            }
            cover = name + QStringLiteral(" stays covered by ") +
                    QString::fromLatin1(hit->metaObject()->className()) + QLatin1Char(' ') +
                    hit->objectName();
        }
        if (elapsed->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            fail(cover);
        }
    };
    connect(poll, &QTimer::timeout, this, attempt);
    poll->start();
    attempt();
}

void TestDriver::fail(const QString &why)
{
    qCWarning(appLog).noquote() << "[TestDriver]" << why;
    report(QStringLiteral("failed"), {{QStringLiteral("why"), why}});
    QCoreApplication::exit(3);
}

} // namespace talv
