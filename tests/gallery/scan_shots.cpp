// The QR scan page over a camera picture in each torch state and without a camera, the page that
// authorises a desktop's login, the torch button in each torch state, and the page's icons. The
// phone pages are drawn at the phone's design window (750 x 1082) and at half of it.

#include "gallery/gallery.h"

#include "platform/code_scanner.h"
#include "platform/code_scanners.h"
#include "platform/scan_window.h"
#include "screens/phone/phone_authorize_login_page.h"
#include "screens/phone/qr_scan_page.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/scan_icons.h"
#include "ui_kit/scan_torch_button.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace talv;
using namespace talv::gallery;

namespace {

const Form phonePage{QStringLiteral("phone"), {750, 1082}, QColor(Qt::black)};

// What the back camera sees: a desk with a login code on a screen, in the middle of the view.
QImage cameraPicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient desk(0, 0, size.width(), size.height());
    desk.setColorAt(0, QColor(0x6B5B4B));
    desk.setColorAt(1, QColor(0xC8B89A));
    painter.fillRect(picture.rect(), desk);
    const QRectF window = ScanWindow::forScreen(size);
    painter.fillRect(window.adjusted(-30, -40, 30, 40), QColor(0x202428));
    const int side = int(window.width() * 0.8);
    painter.drawImage(
        QPointF(window.center().x() - side / 2.0, window.center().y() - side / 2.0),
        QrCodeView::render(QStringLiteral(R"({"deviceCode":"a1b2"})"), side, Qt::white));
    return picture;
}

// A camera that shows one picture and the torch state it is given; none when `camera` is false.
class ShownScanner final : public CodeScanner
{
public:
    ShownScanner(TorchState torch, bool camera, QObject *parent = nullptr)
        : CodeScanner(parent), m_torch(torch), m_camera(camera)
    {
    }
    bool hasFrames() const override { return m_camera; }
    QVariant frame() const override
    {
        return m_picture.isNull() ? QVariant() : QVariant::fromValue(m_picture);
    }
    void start() override
    {
        if (!m_camera)
            return;
        setState(true, m_torch);
        // The frame comes once the page has its size.
        QMetaObject::invokeMethod(this, &ShownScanner::showFrame, Qt::QueuedConnection);
    }
    void stop() override { setState(false, TorchState::Unavailable); }
    void toggleTorch() override {}

private:
    void showFrame()
    {
        const QSize size = scanView().toSize();
        if (size.isEmpty())
            return;
        m_picture = cameraPicture(size);
        emit frameChanged();
    }

    TorchState m_torch;
    bool m_camera;
    QImage m_picture;
};

class ShownScanners final : public CodeScanners
{
public:
    ShownScanners(TorchState torch, bool camera) : m_torch(torch), m_camera(camera) {}
    std::unique_ptr<CodeScanner> makeScanner() override
    {
        return std::make_unique<ShownScanner>(m_torch, m_camera);
    }
    void readPicture(const QString &, const QObject *,
                     std::function<void(Result<QStringList>)> answer) override
    {
        answer(QStringList());
    }

private:
    TorchState m_torch;
    bool m_camera;
};

QWidget *scanPage(TorchState torch, bool camera)
{
    CodeScanners::install(std::make_shared<ShownScanners>(torch, camera));
    auto *page = new QrScanPage;
    CodeScanners::install(nullptr);
    return page;
}

// The page's icons in a row, white on grey.
class IconSheet final : public QWidget
{
public:
    QSize sizeHint() const override { return {5 * 48 + 4 * 8, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const ScanIcons::Icon icons[] = {ScanIcons::Icon::Close, ScanIcons::Icon::Picture,
                                         ScanIcons::Icon::TorchAuto, ScanIcons::Icon::TorchOff,
                                         ScanIcons::Icon::TorchOn};
        double x = 0;
        for (ScanIcons::Icon icon : icons) {
            painter.fillRect(QRectF(x, 0, 48, 48), QColor(0x616161));
            ScanIcons::paint(painter, icon, QRectF(x + 8, 8, 32, 32), Qt::white);
            x += 56;
        }
    }
};

} // namespace

TALV_GALLERY_SHOTS(scan)
{
    const struct
    {
        const char *name;
        TorchState torch;
        bool camera;
    } pages[] = {
        {"scan_page_torch_auto", TorchState::Auto, true},
        {"scan_page_torch_off", TorchState::Off, true},
        {"scan_page_torch_on", TorchState::On, true},
        {"scan_page_torch_unavailable", TorchState::Unavailable, true},
        {"scan_page_no_camera", TorchState::Unavailable, false},
    };
    for (const auto &p : pages) {
        add({.name = QString::fromLatin1(p.name),
             .form = phonePage,
             .wholeWindow = true,
             .make = [torch = p.torch, camera = p.camera] { return scanPage(torch, camera); },
             .scales = {1.0, 0.5}});
    }
    add({.name = QStringLiteral("scan_authorize_login_page"),
         .form = phonePage,
         .wholeWindow = true,
         .make = [] { return new PhoneAuthorizeLoginPage(QStringLiteral("a1b2")); },
         .scales = {1.0, 0.5}});
    // The page is taller than the window: scrolled to its end, where the buttons are.
    add({.name = QStringLiteral("scan_authorize_login_page_scrolled"),
         .form = phonePage,
         .wholeWindow = true,
         .make = [] { return new PhoneAuthorizeLoginPage(QStringLiteral("a1b2")); },
         .settle =
             [](QWidget *page, QWidget *) {
                 QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
                 bar->setValue(bar->maximum());
             },
         .scales = {1.0, 0.5}});
    add({.name = QStringLiteral("scan_torch_button_states"), .form = Form::phone(), .make = [] {
             auto *row = new QWidget;
             row->setAutoFillBackground(true);
             row->setPalette(QPalette(QColor(0x404040)));
             auto *layout = new QHBoxLayout(row);
             for (TorchState torch :
                  {TorchState::Auto, TorchState::Off, TorchState::On, TorchState::Unavailable}) {
                 auto *scanner = new ShownScanner(torch, true, row);
                 scanner->start();
                 layout->addWidget(new ScanTorchButton(scanner));
             }
             return row;
         }});
    add({.name = QStringLiteral("scan_icons"), .form = Form::phone(), .make = [] {
             return new IconSheet;
         }});
}
