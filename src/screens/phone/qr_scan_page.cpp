#include "screens/phone/qr_scan_page.h"

#include "control/app_controller.h"
#include "control/global_state.h"
#include "platform/code_scanner.h"
#include "platform/code_scanners.h"
#include "screens/phone/phone_authorize_login_page.h"
#include "screens/phone/scan_camera_view.h"
#include "screens/phone/scan_icon_button.h"
#include "ui_kit/log_category.h"
#include "ui_kit/scan_torch_button.h"
#include "ui_kit/screen_events.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace talv {

namespace {

// A scanner with no frames, for a process without the code-scanning facility.
class NoFramesScanner final : public CodeScanner
{
public:
    bool hasFrames() const override { return false; }
    void start() override {}
    void stop() override {}
    void toggleTorch() override {}
};

std::unique_ptr<CodeScanner> makeScanner()
{
    if (CodeScanners *scanners = CodeScanners::current())
        return scanners->makeScanner();
    return std::make_unique<NoFramesScanner>();
}

// A JSON value that must be a text or absent (null counts as absent); false when it is neither.
bool readText(const QJsonObject &object, const QString &key, std::optional<QString> &text)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    text = value.toString();
    return true;
}

QString stateName(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return {};
}

} // namespace

QrScanPage::QrScanPage(QWidget *parent)
    : QWidget(parent), m_scanner(makeScanner()), m_camera(new ScanCameraView(*m_scanner, this)),
      m_close(new ScanIconButton(ScanIcons::Icon::Close, iconSize, barButtonPadding,
                                 Qt::transparent, this)),
      m_torch(new ScanTorchButton(m_scanner.get(), this)),
      m_pick(new ScanIconButton(ScanIcons::Icon::Picture, iconSize, pickPadding, QColor(0x9E9E9E),
                                this))
{
    setObjectName(QStringLiteral("QrScanPage"));
    setWindowTitle(QStringLiteral("QrScanPage"));
    m_close->setObjectName(QStringLiteral("scanCloseButton"));
    m_torch->setObjectName(QStringLiteral("scanTorchButton"));
    m_pick->setObjectName(QStringLiteral("scanPickImageButton"));
    m_torch->resize(m_torch->sizeHint());

    connect(m_close, &QAbstractButton::clicked, this, &QrScanPage::leave);
    connect(m_pick, &QAbstractButton::clicked, this, [] {
        if (AppController *controller = GlobalState::instance().appController())
            controller->addProfileFromQrImage();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QrScanPage::onApplicationState);
    listen();
}

QrScanPage::~QrScanPage()
{
    stopListening();
    // The torch button and the camera view let go of the scanner before it goes.
    delete m_torch;
    delete m_camera;
    m_scanner.reset();
}

void QrScanPage::listen()
{
    if (!m_barcodeSubscription)
        m_barcodeSubscription =
            connect(m_scanner.get(), &CodeScanner::detected, this, &QrScanPage::onBarcode);
    m_scanner->start();
}

void QrScanPage::stopListening()
{
    if (m_barcodeSubscription)
        disconnect(m_barcodeSubscription);
    m_barcodeSubscription = {};
    m_scanner->stop();
}

void QrScanPage::leave()
{
    // A frame still being read when the page goes must not open another authorise page.
    stopListening();
    ScreenEvents::instance().closePage(this);
}

void QrScanPage::onApplicationState(Qt::ApplicationState state)
{
    qCDebug(uiLog).noquote() << QStringLiteral("扫码的状态--------------------") + stateName(state);
    if (state == Qt::ApplicationActive)
        listen();
    else if (state == Qt::ApplicationInactive)
        stopListening();
}

void QrScanPage::onBarcode(const QStringList &codes)
{
    if (codes.isEmpty())
        return;
    const QString text = codes.first();
    qCDebug(uiLog).noquote() << QStringLiteral("二维码扫描结果：") + text;
    if (text.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    std::optional<QString> deviceCode;
    std::optional<QString> deviceName;
    if (!readText(document.object(), QStringLiteral("deviceCode"), deviceCode) ||
        !readText(document.object(), QStringLiteral("deviceName"), deviceName))
        return;
    // Made as this page's hidden child: the navigation takes it over, or drops it when an
    // authorise page is on top already. A confirmed login leads back past this page too.
    auto *authorize = new PhoneAuthorizeLoginPage(deviceCode, this);
    connect(authorize, &PhoneAuthorizeLoginPage::authorized, this, &QrScanPage::leave);
    ScreenEvents::instance().openPage(authorize);
}

void QrScanPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_camera->setGeometry(rect());
    const QSize bar = m_close->sizeHint();
    m_close->setGeometry(barSideMargin, (barHeight - bar.height()) / 2, bar.width(), bar.height());
    const QSize torch = m_torch->sizeHint();
    m_torch->setGeometry(width() - barSideMargin - torch.width(), (barHeight - torch.height()) / 2,
                         torch.width(), torch.height());
    const QSize pick = m_pick->sizeHint();
    m_pick->setGeometry((width() - pick.width()) / 2, height() - pickBottom - pick.height(),
                        pick.width(), pick.height());
}

} // namespace talv
