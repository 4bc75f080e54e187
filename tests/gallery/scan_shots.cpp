// The QR scan page's parts: the frame over a camera picture with the page's buttons laid as the
// page lays them, the torch button in each torch state, and the page's icons.

#include "gallery/gallery.h"

#include "platform/code_scanner.h"
#include "platform/scan_window.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/scan_icons.h"
#include "ui_kit/scan_torch_button.h"
#include "ui_kit/scanner_overlay_painter.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

using namespace talv;
using namespace talv::gallery;

namespace {

// A scanner that only shows the torch state it is given.
class ShownScanner final : public CodeScanner
{
public:
    explicit ShownScanner(TorchState torch, QObject *parent) : CodeScanner(parent)
    {
        setState(true, torch);
    }
    bool hasFrames() const override { return true; }
    void start() override {}
    void stop() override {}
    void toggleTorch() override {}
};

// A camera picture (a desk with a code on a screen) under the scan frame, on the page's black
// ground, with the close, torch and pick-image buttons where the page puts them.
class ScanScene final : public QWidget
{
public:
    ScanScene()
    {
        setAutoFillBackground(false);
        m_torch = new ScanTorchButton(new ShownScanner(TorchState::Off, this), this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize hint = m_torch->sizeHint();
        m_torch->setGeometry(width() - 8 - hint.width(), 8, hint.width(), hint.height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QImage camera(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        camera.setDevicePixelRatio(devicePixelRatioF());
        {
            QPainter painter(&camera);
            QLinearGradient desk(0, 0, width(), height());
            desk.setColorAt(0, QColor(0x6B5B4B));
            desk.setColorAt(1, QColor(0xC8B89A));
            painter.fillRect(rect(), desk);
            const QRectF window = ScanWindow::forScreen(size());
            painter.fillRect(window.adjusted(-30, -40, 30, 40), QColor(0x202428));
            const int side = int(window.width() * 0.8);
            painter.drawImage(
                QPointF(window.center().x() - side / 2.0, window.center().y() - side / 2.0),
                QrCodeView::render(QStringLiteral(R"({"deviceCode":"a1b2"})"), side, Qt::white));
            ScannerOverlayPainter(window).paint(painter, size());
        }
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(QPointF(0, 0), camera);
        ScanIcons::paint(painter, ScanIcons::Icon::Close, QRectF(8, 8 + 8, 32, 32), Qt::white);
        const QRectF pick(width() / 2.0 - 32, height() - 32 - 64, 64, 64);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x9E9E9E));
        painter.drawEllipse(pick);
        ScanIcons::paint(painter, ScanIcons::Icon::Picture, pick.adjusted(16, 16, -16, -16),
                         Qt::white);
    }

private:
    ScanTorchButton *m_torch;
};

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
    add({.name = QStringLiteral("scan_page_frame"),
         .form = {QStringLiteral("phone"), {360, 740}, QColor(Qt::black)},
         .wholeWindow = true,
         .make = [] { return new ScanScene; }});
    add({.name = QStringLiteral("scan_torch_button_states"), .form = Form::phone(), .make = [] {
             auto *row = new QWidget;
             row->setAutoFillBackground(true);
             row->setPalette(QPalette(QColor(0x404040)));
             auto *layout = new QHBoxLayout(row);
             for (TorchState torch :
                  {TorchState::Auto, TorchState::Off, TorchState::On, TorchState::Unavailable})
                 layout->addWidget(new ScanTorchButton(new ShownScanner(torch, row)));
             return row;
         }});
    add({.name = QStringLiteral("scan_icons"), .form = Form::phone(), .make = [] {
             return new IconSheet;
         }});
}
