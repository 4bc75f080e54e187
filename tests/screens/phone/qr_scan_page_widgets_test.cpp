// The phone's QR scan page and the page that authorises a desktop's login, on the real navigator,
// the picture-file scanner and decoder, the application controller over the stand-in core and the
// service peer behind the process's API client; tapped where a user taps.

#include "app/navigator.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/profile_services.h"
#include "control/ui_services.h"
#include "media/media_code_scanners.h"
#include "platform/code_scanner.h"
#include "platform/code_scanners.h"
#include "screens/phone/phone_authorize_login_page.h"
#include "screens/phone/qr_scan_page.h"
#include "screens/phone/scan_camera_view.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/login_controller.h"
#include "service_api/overlay_requests.h"
#include "support/screen_test_stack.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/scan_torch_button.h"
#include "ui_kit/screen_events.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

const QString kEmail = QStringLiteral("phone@example.org");
const QString kPhoneToken = QStringLiteral("phone-token");
const QString kApi = QStringLiteral("/api/v1");

// The dialogs of the kit as the controller reaches them: the picked picture, every question
// answered as `confirm` says, and the first page shown by the navigator's own steps.
class PhoneUi final : public UiServices
{
public:
    void showConfirmDialog(const QString &, const QString &text,
                           std::function<void(std::optional<bool>)> answer) override
    {
        questions << text;
        answer(confirm);
    }
    bool openUrl(const QUrl &) override { return true; }
    void showFirstPage() override
    {
        while (navigator && navigator->pop()) {
        }
    }
    void pickImage(std::function<void(std::optional<QString>)> picked) override
    {
        ++picks;
        picked(pick);
    }
    QString message(const QString &english, const QString &) const override { return english; }

    Navigator *navigator = nullptr;
    std::optional<QString> pick;
    bool confirm = true;
    int picks = 0;
    QStringList questions;
};

// The back camera where a machine has none: a torch that switches while the scanner runs, as a
// camera with one does.
class TorchCamera final : public CodeScanner
{
public:
    bool hasFrames() const override { return true; }
    void start() override { setState(true, isRunning() ? torchState() : TorchState::Auto); }
    void stop() override { setState(false, TorchState::Unavailable); }
    void toggleTorch() override
    {
        if (isRunning() && torchState() != TorchState::Unavailable)
            setState(true, torchState() == TorchState::On ? TorchState::Off : TorchState::On);
    }
    void show(TorchState torch) { setState(true, torch); }
};

class TorchCameras final : public CodeScanners
{
public:
    std::unique_ptr<CodeScanner> makeScanner() override
    {
        auto scanner = std::make_unique<TorchCamera>();
        made = scanner.get();
        return scanner;
    }
    void readPicture(const QString &, const QObject *,
                     std::function<void(Result<QStringList>)> answer) override
    {
        answer(QStringList());
    }
    TorchCamera *made = nullptr;
};

// A tap in the middle of `widget`, scrolled into view first as a finger would drag it.
void tapMiddleOf(QWidget *widget)
{
    ASSERT_TRUE(widget);
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up))
            area->ensureWidgetVisible(widget, 0, 0);
    }
    QWidget *window = widget->window();
    const QPoint middle = widget->mapTo(window, widget->rect().center());
    QWidget *under = window->childAt(middle);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, middle));
}

class QrScanPageTest : public testing::Test, protected ScreenTestStack
{
protected:
    static void SetUpTestSuite() { startPeer(); }
    static void TearDownTestSuite() { stopPeer(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(setUpScreens(QSizeF(750, 1082), phoneUi));
        peer->account({{"email", kEmail}, {"passwd", "pw-Phone-3"}});
        ControllerRegistry::instance().put<LoginController>([] {
            auto login = std::make_unique<LoginController>(ApiClient::instance());
            login->setDeviceTypeSource([] { return TalvDeviceType::phone; });
            return login;
        });
        recordToasts();
        recordErrorToasts();

        window.resize(375, 541);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        navigator->follow(ScreenEvents::instance());
        phoneUi->navigator = navigator;
        main = new QWidget;
        main->setObjectName(QStringLiteral("main"));
        navigator->push(main);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        delete navigator;
        navigator = nullptr;
        CodeScanners::install(nullptr);
        tearDownScreens();
    }

    // A picture file of the code of `text` (none when empty) on white, the code in the middle,
    // where the scan window of the page falls.
    QString picture(const QString &name, const QString &text)
    {
        QImage image(480, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (!text.isEmpty()) {
            QPainter painter(&image);
            painter.drawImage(QPoint(150, 150), QrCodeView::render(text, 180, Qt::white));
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The camera stands in as frames of these pictures.
    void cameraShows(const QStringList &pictures)
    {
        CodeScanners::install(std::make_shared<MediaCodeScanners>(pictures));
    }

    QrScanPage *openScanPage()
    {
        auto *page = new QrScanPage;
        navigator->push(page);
        return page;
    }

    template <class T> T *top() const { return qobject_cast<T *>(navigator->top()); }

    // This phone is signed in: the service knows its token and the client holds it.
    void signIn()
    {
        peer->token(kPhoneToken, kEmail);
        bool stored = false;
        AccountStore::saveTokens(kPhoneToken, QStringLiteral("phone-refresh"), nullptr,
                                 [&](bool) { stored = true; });
        ASSERT_TRUE(soon([&] { return stored; }, 5000));
        ApiClient::instance().setToken(kPhoneToken);
    }

    // A code that a desktop's login screen shows: its device code issued by the service.
    QString desktopDeviceCode()
    {
        return peer->request("POST", kApi + QStringLiteral("/qr_login/generate"))
            .value(QStringLiteral("device_code"))
            .toString();
    }

    static QString loginCode(const QString &deviceCode)
    {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"deviceCode", deviceCode}, {"deviceName", "PC"}})
                .toJson(QJsonDocument::Compact));
    }

    QList<QJsonObject> verifications() const
    {
        return peer->journalFor(kApi + QStringLiteral("/qr_login/verify"));
    }

    // The controller over the stand-in core, as start-up makes it for the screens.
    void startController()
    {
        buildController();
        ASSERT_TRUE(soon([&] { return core->service().isConnected(); }, 15000));
        GlobalState::instance().setAppController(controller.get());
    }

    QTemporaryDir dir;
    std::shared_ptr<PhoneUi> phoneUi = std::make_shared<PhoneUi>();
    QWidget window;
    Navigator *navigator = nullptr;
    QWidget *main = nullptr;
};

TEST_F(QrScanPageTest, ADesktopsLoginCodeIsAuthorisedAndTheDesktopIsSignedIn)
{
    signIn();
    const QString deviceCode = desktopDeviceCode();
    ASSERT_FALSE(deviceCode.isEmpty());
    cameraShows({picture(QStringLiteral("blank.png"), QString()),
                 picture(QStringLiteral("login.png"), loginCode(deviceCode))});
    QrScanPage *scan = openScanPage();
    EXPECT_TRUE(scan->scanner().isRunning());
    EXPECT_TRUE(scan->listens());

    ASSERT_TRUE(soon([&] { return top<PhoneAuthorizeLoginPage>() != nullptr; }, 10000));
    PhoneAuthorizeLoginPage *authorize = top<PhoneAuthorizeLoginPage>();
    EXPECT_EQ(authorize->deviceCode(), deviceCode);
    // The code stays in front of the camera, which runs on below: no second page opens.
    QSignalSpy detections(&scan->scanner(), &CodeScanner::detected);
    ASSERT_TRUE(soon([&] { return detections.count() >= 2; }, 10000));
    EXPECT_TRUE(scan->scanner().isRunning());
    EXPECT_EQ(navigator->count(), 3);
    EXPECT_EQ(navigator->top(), authorize);

    // 授权登录: back on the main page at once; the confirmation reaches the service.
    tapMiddleOf(authorize->findChild<QWidget *>(QStringLiteral("authorizeButton")));
    EXPECT_EQ(navigator->top(), main);
    EXPECT_EQ(navigator->count(), 1);
    ASSERT_TRUE(soon([&] { return verifications().size() == 1; }, 10000));
    const QJsonObject body =
        QJsonDocument::fromJson(
            verifications().first().value(QStringLiteral("body")).toString().toUtf8())
            .object();
    EXPECT_EQ(body.value(QStringLiteral("device_code")).toString(), deviceCode);
    EXPECT_EQ(body.value(QStringLiteral("jwt_token")).toString(), kPhoneToken);
    // The desktop, asking after its code, is signed in.
    const QJsonObject status =
        peer->request("GET", kApi + QStringLiteral("/qr_login/status?device_code=") + deviceCode);
    EXPECT_EQ(status.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    EXPECT_TRUE(toasts.isEmpty()) << qPrintable(toasts.join(QLatin1Char('|')));
}

TEST_F(QrScanPageTest, CancelAndBackReturnToTheScanPageWhichScansOn)
{
    signIn();
    cameraShows({picture(QStringLiteral("login.png"), loginCode(QStringLiteral("dc-x")))});
    QrScanPage *scan = openScanPage();
    for (const char *control : {"cancelAuthorizeButton", "backButton"}) {
        SCOPED_TRACE(control);
        ASSERT_TRUE(soon([&] { return top<PhoneAuthorizeLoginPage>() != nullptr; }, 10000));
        PhoneAuthorizeLoginPage *authorize = top<PhoneAuthorizeLoginPage>();
        tapMiddleOf(authorize->findChild<QWidget *>(QLatin1String(control)));
        EXPECT_EQ(navigator->indexOf(authorize), -1);
        EXPECT_EQ(navigator->indexOf(scan), 1);
        EXPECT_TRUE(scan->scanner().isRunning());
    }
    // The code in view opens the page once more.
    ASSERT_TRUE(soon([&] { return top<PhoneAuthorizeLoginPage>() != nullptr; }, 10000));
    EXPECT_TRUE(verifications().isEmpty());
}

TEST_F(QrScanPageTest, ALoginCodeWithoutADeviceCodeTellsTheUserAndSendsNothing)
{
    signIn();
    const QString codes[] = {QStringLiteral(R"({"deviceName":"PC"})"),
                             QStringLiteral(R"({"deviceCode":"","deviceName":"PC"})"),
                             QStringLiteral(R"({"deviceCode":null})")};
    for (const QString &code : codes) {
        SCOPED_TRACE(qPrintable(code));
        toasts.clear();
        cameraShows({picture(QStringLiteral("nocode.png"), code)});
        openScanPage();
        ASSERT_TRUE(soon([&] { return top<PhoneAuthorizeLoginPage>() != nullptr; }, 10000));
        tapMiddleOf(top<PhoneAuthorizeLoginPage>()->findChild<QWidget *>(
            QStringLiteral("authorizeButton")));
        EXPECT_EQ(navigator->top(), main);
        ASSERT_TRUE(soon([&] { return !toasts.isEmpty(); }, 2000));
        EXPECT_EQ(toasts, QStringList{LoginController::noDeviceCodeText()});
    }
    // A request that went out would be in the journal by the time a later one is.
    peer->request("GET", kApi + QStringLiteral("/qr_login/status?device_code=none"));
    EXPECT_TRUE(verifications().isEmpty());
}

TEST_F(QrScanPageTest, OnlyLoginCodesOpenTheAuthorisePage)
{
    CodeScanners::install(nullptr);
    QrScanPage *scan = openScanPage();
    struct Case
    {
        const char *what;
        QStringList codes;
        std::optional<QString> opensFor; // the device code of the page opened, or nothing
        bool opens;
    };
    const Case cases[] = {
        {"device code and name",
         {QStringLiteral(R"({"deviceCode":"abc","deviceName":"PC"})")},
         QStringLiteral("abc"),
         true},
        {"only the first code counts",
         {QStringLiteral(R"({"deviceCode":"first"})"), QStringLiteral(R"({"deviceCode":"b"})")},
         QStringLiteral("first"),
         true},
        {"name only", {QStringLiteral(R"({"deviceName":"PC"})")}, std::nullopt, true},
        {"code a number", {QStringLiteral(R"({"deviceCode":5})")}, std::nullopt, false},
        {"name a number",
         {QStringLiteral(R"({"deviceCode":"abc","deviceName":3})")},
         std::nullopt,
         false},
        {"plain text", {QStringLiteral("hello")}, std::nullopt, false},
        {"profile link", {QStringLiteral("https://sub.example/s")}, std::nullopt, false},
        {"JSON list", {QStringLiteral(R"(["deviceCode","abc"])")}, std::nullopt, false},
        {"empty text", {QString()}, std::nullopt, false},
        {"no codes", {}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scan->onBarcode(c.codes);
        auto *authorize = top<PhoneAuthorizeLoginPage>();
        EXPECT_EQ(authorize != nullptr, c.opens);
        if (authorize) {
            EXPECT_EQ(authorize->deviceCode(), c.opensFor);
            navigator->pop();
        }
        EXPECT_EQ(navigator->count(), 2);
    }
}

TEST_F(QrScanPageTest, TheTorchButtonFollowsTheCameraAndTheScannerFollowsTheApplication)
{
    auto cameras = std::make_shared<TorchCameras>();
    CodeScanners::install(cameras);
    QrScanPage *scan = openScanPage();
    ASSERT_TRUE(cameras->made);
    TorchCamera &camera = *cameras->made;
    auto *torch = scan->findChild<ScanTorchButton *>(QStringLiteral("scanTorchButton"));
    ASSERT_TRUE(torch);
    EXPECT_TRUE(camera.isRunning());
    EXPECT_EQ(camera.torchState(), TorchState::Auto);
    EXPECT_TRUE(torch->isEnabled());

    // A tap toggles: auto becomes on, on off, off on.
    for (TorchState next : {TorchState::On, TorchState::Off, TorchState::On}) {
        tapMiddleOf(torch);
        EXPECT_EQ(camera.torchState(), next);
    }
    camera.show(TorchState::Unavailable);
    EXPECT_FALSE(torch->isEnabled());
    tapMiddleOf(torch);
    EXPECT_EQ(camera.torchState(), TorchState::Unavailable);

    // In the background the scanner stops and detections go unheard; in front again it runs.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(camera.isRunning());
    EXPECT_FALSE(scan->listens());
    emit camera.detected({QStringLiteral(R"({"deviceCode":"abc"})")});
    EXPECT_EQ(navigator->top(), scan);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(camera.isRunning());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(camera.isRunning());
    EXPECT_TRUE(scan->listens());
    emit camera.detected({QStringLiteral(R"({"deviceCode":"abc"})")});
    ASSERT_TRUE(top<PhoneAuthorizeLoginPage>());

    // The close button leads back to the main page; the scanner stops with its page.
    navigator->pop();
    QPointer<QrScanPage> gone(scan);
    tapMiddleOf(scan->findChild<QWidget *>(QStringLiteral("scanCloseButton")));
    EXPECT_EQ(navigator->top(), main);
    ASSERT_TRUE(soon([&] { return gone.isNull(); }, 2000));
}

TEST_F(QrScanPageTest, WithoutACameraThePageSaysSoAndAPictureStillImportsAProfile)
{
    startController();
    ProfileServices profiles(config, live);
    peer->control(QStringLiteral("subscription"), {{"path", "/sub/scanned"}, {"preset", "good"}});
    const QString link = peer->origin() + QStringLiteral("/sub/scanned");
    cameraShows({});
    QrScanPage *scan = openScanPage();
    EXPECT_FALSE(scan->scanner().hasFrames());
    EXPECT_EQ(scan->findChild<ScanTorchButton *>()->isEnabled(), false);
    // The window shows the line that says there is no camera.
    const QImage shown = window.grab().toImage();
    auto *view = scan->findChild<ScanCameraView *>();
    ASSERT_TRUE(view);
    const QRect area = view->scanWindow().toRect().adjusted(20, 20, -20, -20);
    bool lettered = false;
    for (int y = area.top(); y < area.bottom() && !lettered; ++y)
        for (int x = area.left(); x < area.right() && !lettered; ++x)
            lettered = qGray(shown.pixel(x * shown.width() / window.width(),
                                         y * shown.height() / window.height())) > 128;
    EXPECT_TRUE(lettered);

    // A picture without a code: the message, nothing changes.
    phoneUi->pick = picture(QStringLiteral("blank.png"), QString());
    tapMiddleOf(scan->findChild<QWidget *>(QStringLiteral("scanPickImageButton")));
    ASSERT_TRUE(soon([&] { return !toasts.isEmpty(); }, 10000));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Please upload a valid QR code")});
    EXPECT_TRUE(phoneUi->questions.isEmpty());
    EXPECT_EQ(navigator->top(), scan);

    // Nothing picked: nothing happens.
    toasts.clear();
    phoneUi->pick.reset();
    tapMiddleOf(scan->findChild<QWidget *>(QStringLiteral("scanPickImageButton")));
    EXPECT_EQ(phoneUi->picks, 2);
    QTest::qWait(50);
    EXPECT_TRUE(toasts.isEmpty());

    // A profile address: asked about, confirmed, back on the first page, and downloaded (what
    // the core then makes of it is the profile machinery's).
    phoneUi->pick = picture(QStringLiteral("profile.png"), link);
    tapMiddleOf(scan->findChild<QWidget *>(QStringLiteral("scanPickImageButton")));
    ASSERT_TRUE(soon([&] { return !phoneUi->questions.isEmpty(); }, 10000));
    EXPECT_TRUE(phoneUi->questions.first().contains(link));
    EXPECT_EQ(navigator->top(), main);
    ASSERT_TRUE(
        soon([&] { return peer->journalFor(QStringLiteral("/sub/scanned")).size() == 1; }, 10000));
}

} // namespace
