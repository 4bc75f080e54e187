// The update check of the running client against the service peer, as a user meets it: the tools
// page's update item shows "正在检查新版本", the offer appears in the dialog of the device's form,
// "立即升级" (a click, or the remote's select key on television) downloads the installer with
// progress into the documents folder, and the installer is then refused here, where nothing can
// vouch for its signature. The checks play a system that runs the installer, except where one
// that cannot is the point.

#include "app/app_updates.h"
#include "base/app_path.h"
#include "base/device_type.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "service_api/api_client.h"
#include "service_api/deployment_settings.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "service_api/update_api.h"
#include "service_api/update_checker.h"
#include "service_api/update_controller.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/check_for_updates.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/update_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace talv;

namespace {

QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines().append(message);
}

const QString kToken = QStringLiteral("tok-update-flow");
const QString kEmail = QStringLiteral("user@example.org");

} // namespace

class UpdateFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_peer = std::make_unique<test::ServicePeer>();
        QVERIFY(m_peer->isRunning());
        QVERIFY(m_home.isValid() && m_documents.isValid());
        AppPath::setHomeFolderForTesting(m_home.path());
        AppPath::setDocumentsFolderForTesting(m_documents.path());
        qInstallMessageHandler(keepLog);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        m_peer.reset();
    }
    void init()
    {
        timings() = Timings::scaled(0.05);
        m_peer->reset();
        m_peer->token(kToken, kEmail);
        ControllerRegistry::instance().clearForTesting();
        ErrorToasts::instance().reset();
        logLines().clear();
        m_toasts.clear();
        m_connections << connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested, this,
                                 [this](const QString &text) { m_toasts << text; })
                      << connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested,
                                 this, [this](const QString &text) { m_toasts << text; });
        for (const QString &entry : QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_documents.filePath(entry));
    }
    void cleanup()
    {
        for (const auto &connection : std::as_const(m_connections))
            disconnect(connection);
        m_connections.clear();
        m_updates.reset();
        m_client.reset();
        delete m_window;
        ControllerRegistry::instance().clearForTesting();
        DeviceType::resetForTesting();
        qunsetenv(DeviceType::environmentVariable);
        timings() = Timings{};
    }

    void anOfferIsDownloadedWithProgressAndTheInstallerIsRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QSizeF>("design");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("force");

        QTest::newRow("desktop, with a length")
            << "windows_pc" << QSizeF(1000, 680) << QSize(1000, 680) << "slow" << false;
        QTest::newRow("phone, no length")
            << "phone" << QSizeF(750, 1334) << QSize(750, 1082) << "no_length" << false;
        QTest::newRow("television, forced")
            << "tv" << QSizeF(1280, 720) << QSize(1280, 720) << "slow" << true;
    }
    void anOfferIsDownloadedWithProgressAndTheInstallerIsRefused()
    {
        QFETCH(QString, device);
        QFETCH(QSizeF, design);
        QFETCH(QSize, window);
        QFETCH(QString, kind);
        QFETCH(bool, force);

        start(device, design, window);
        const QString path = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
        serveInstaller(path, kind, 200000);
        offer(m_peer->origin() + path, force);

        QObject scope; // ends the watches below with the test
        QStringList loadingSeen;
        connect(layer(), &OverlayLayer::changed, &scope, [&] {
            if (const auto text = layer()->loadingText())
                loadingSeen << *text;
        });
        checkForUpdates();
        QCOMPARE(layer()->loadingText(), QStringLiteral("正在检查新版本"));
        QTRY_VERIFY2(dialog(), qPrintable(what()));
        // The loading overlay closed before the dialog came.
        QCOMPARE(layer()->loadingText(), std::nullopt);
        QVERIFY(loadingSeen.contains(QStringLiteral("正在检查新版本")));
        UpdateDialog *shown = dialog();
        QCOMPARE(shown->versionLine()->text(), QStringLiteral("版本号：99.0.1"));
        QCOMPARE(shown->laterButton() == nullptr, force);

        QList<double> seen; // progress values while the dialog showed its bar
        UpdateController *controller = ControllerRegistry::instance().find<UpdateController>();
        QVERIFY(controller);
        connect(controller, &UpdateController::changed, &scope, [&] {
            if (dialog() && dialog()->progressBar()->isVisible())
                seen << dialog()->progressBar()->value();
        });
        if (FocusButton *focus = shown->upgradeFocus()) {
            QTRY_VERIFY(focus->hasFocus());
            QTest::keyPress(focus, Qt::Key(FocusButton::selectKey));
        } else {
            QTest::mouseClick(shown->upgradeButton(), Qt::LeftButton);
        }
        QCOMPARE(shown->title()->text(), QStringLiteral("正在更新"));

        const QString refused = QStringLiteral("更新失败： [UP00]");
        QTRY_VERIFY_WITH_TIMEOUT(m_toasts.contains(refused), 15000);
        QCOMPARE(m_toasts, QStringList{refused});
        QVERIFY(logLines().filter(QStringLiteral("no Authenticode trust check")).size() == 1);
        QCOMPARE(QFileInfo(m_documents.filePath(QStringLiteral("TALVERO.exe"))).size(), 200000);
        QCOMPARE(QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("TALVERO.exe")});
        QVERIFY(seen.size() >= 3);
        // The dialog closed once the whole file was there, with or without its length.
        QVERIFY(!dialog());
        QVERIFY(!controller->updating());
        if (kind == QLatin1String("no_length")) {
            // Without a length the bar had no value to show.
            QVERIFY(std::all_of(seen.begin(), seen.end(), [](double p) { return p <= 0.0; }));
        } else {
            QVERIFY(std::is_sorted(seen.begin(), seen.end()));
            QVERIFY(seen.first() < 1.0);
        }
        // The installer lies at the API's own address: the token went with it.
        const QList<QJsonObject> requests = m_peer->journalFor(path);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(test::journalHeader(requests[0], QStringLiteral("Authorization")),
                 QStringLiteral("Bearer ") + kToken);
    }

    void aFailedDownloadClosesTheDialogAndLeavesNoInstaller()
    {
        start(QStringLiteral("windows_pc"), {1000, 680}, {1000, 680});
        const QString path = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
        serveInstaller(path, QStringLiteral("truncated"), 300000);
        offer(m_peer->origin() + path, false);
        checkForUpdates();
        QTRY_VERIFY(dialog());
        // A loading overlay shown meanwhile is not what the failure closes.
        QTest::mouseClick(dialog()->upgradeButton(), Qt::LeftButton);
        layer()->showLoading(QStringLiteral("正在获取配置信息..."));
        QTRY_VERIFY_WITH_TIMEOUT(m_toasts.contains(QStringLiteral("下载安装包失败")), 15000);
        QVERIFY(!dialog());
        QCOMPARE(layer()->loadingText(), QStringLiteral("正在获取配置信息..."));
        QVERIFY(!ControllerRegistry::instance().find<UpdateController>()->updating());
        QVERIFY(QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // "下次一定" stays while the installer downloads, and gives the download up.
    void laterWhileTheInstallerDownloadsGivesTheDownloadUp()
    {
        start(QStringLiteral("windows_pc"), {1000, 680}, {1000, 680});
        const QString path = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
        serveInstaller(path, QStringLiteral("slow"), 300000);
        offer(m_peer->origin() + path, false);
        checkForUpdates();
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->upgradeButton(), Qt::LeftButton);
        UpdateController *controller = ControllerRegistry::instance().find<UpdateController>();
        QTRY_VERIFY_WITH_TIMEOUT(controller->progress() > 0.0, 10000);
        QWidget *later = dialog()->laterButton();
        QVERIFY(later->isVisible());
        QTest::mouseClick(later, Qt::LeftButton);
        QVERIFY(!dialog());
        QVERIFY(!controller->updating());
        // The check and its download are gone: nothing of the installer stays to be started.
        QTRY_VERIFY(controller->findChildren<UpdateChecker *>().isEmpty());
        QTRY_VERIFY(QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(m_toasts.isEmpty());
    }

    // A system that cannot run the installer downloads nothing: the user hears of the version
    // and where to get it, and nothing stands in the window's way, also for a forced update.
    void whereTheInstallerCannotRunANewVersionIsOnlyTold()
    {
        start(QStringLiteral("windows_pc"), {1000, 680}, {1000, 680}, false);
        const QString path = QStringLiteral("/dl/TALVERO_v99-0-1.exe");
        serveInstaller(path, QStringLiteral("good"), 2000);
        offer(m_peer->origin() + path, true);
        checkForUpdates();
        QTRY_VERIFY(!m_toasts.isEmpty());
        QCOMPARE(m_toasts, QStringList{QStringLiteral("发现新版本99.0.1，请前往官网下载：") +
                                       deploymentSettings().websiteUrl()});
        QCOMPARE(layer()->loadingText(), std::nullopt);
        QCOMPARE(layer()->openDialogs(), 0);
        QVERIFY(m_peer->journalFor(path).isEmpty());
        QVERIFY(QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void noNewerVersionOnlyTellsSo()
    {
        start(QStringLiteral("windows_pc"), {1000, 680}, {1000, 680});
        offer(QStringLiteral("https://dl.talvero.example/TALVERO_v1-0-0.exe"), true);
        checkForUpdates();
        QTRY_VERIFY(m_toasts.contains(QStringLiteral("当前已是最新版本")));
        QCOMPARE(layer()->loadingText(), std::nullopt);
        QCOMPARE(layer()->openDialogs(), 0);
    }

private:
    void start(const QString &device, QSizeF design, QSize size, bool runsInstaller = true)
    {
        qputenv(DeviceType::environmentVariable, device.toUtf8());
        DeviceType::resetForTesting();
        DesignScale::setDesignSize(design);
        m_window = new QWidget;
        m_window->resize(size);
        new OverlayLayer(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        m_client = std::make_unique<ApiClient>(m_peer->apiBaseUrl(), HttpClient::plainTransports());
        bool configured = false;
        QVERIFY(m_client->configure(m_peer->apiBaseUrl(), [&] { configured = true; }));
        QTRY_VERIFY(configured);
        m_client->setToken(kToken);
        m_updates = std::make_unique<AppUpdates>(*m_client);
        m_updates->setCheckOptions([runsInstaller] {
            UpdateChecker::Options options = UpdateChecker::currentOptions();
            options.runsInstaller = runsInstaller;
            return options;
        });
        m_updates->api().setTokenSource(
            [](std::function<void(std::optional<QString>)> done) { done(kToken); });
    }
    void offer(const QString &url, bool force)
    {
        m_peer->account({{"email", kEmail},
                         {"passwd", "pw"},
                         {"version", QJsonObject{{"download_url", url}, {"force_update", force}}}});
        m_peer->token(kToken, kEmail);
    }
    void serveInstaller(const QString &path, const QString &kind, int size)
    {
        const QJsonObject answer =
            m_peer->control(QStringLiteral("installer"),
                            {{"path", path}, {"kind", kind}, {"size", size}, {"piece_ms", 120}});
        QVERIFY(answer.value(QStringLiteral("ok")).toBool());
    }
    // What happened, for a failure's message.
    [[nodiscard]] QString what() const
    {
        return m_toasts.join(u'|') + QStringLiteral("\n") + logLines().join(u'\n');
    }
    [[nodiscard]] OverlayLayer *layer() const { return m_window->findChild<OverlayLayer *>(); }
    [[nodiscard]] UpdateDialog *dialog() const
    {
        return qobject_cast<UpdateDialog *>(layer()->dialogContent(UpdateController::dialogTag()));
    }

    std::unique_ptr<test::ServicePeer> m_peer;
    QTemporaryDir m_home;
    QTemporaryDir m_documents;
    QPointer<QWidget> m_window;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<AppUpdates> m_updates;
    QStringList m_toasts;
    QList<QMetaObject::Connection> m_connections;
};

TALV_QTEST_MAIN(UpdateFlowTest)
#include "update_flow_qtest.moc"
