// The QR scan page's frame over the camera picture and its torch button.

#include "platform/code_scanner.h"
#include "ui_kit/scan_torch_button.h"
#include "ui_kit/scanner_overlay_painter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

// A camera stand-in whose torch is what the test sets; a toggle switches on and off as a camera
// with a torch does, and only while running.
class ScriptedScanner final : public CodeScanner
{
public:
    bool hasFrames() const override { return true; }
    void start() override { setState(true, isRunning() ? torchState() : TorchState::Off); }
    void stop() override { setState(false, TorchState::Unavailable); }
    void toggleTorch() override
    {
        ++toggles;
        if (isRunning() && torchState() != TorchState::Unavailable)
            setState(true, torchState() == TorchState::On ? TorchState::Off : TorchState::On);
    }
    void show(bool running, TorchState torch) { setState(running, torch); }
    int toggles = 0;
};

QImage drawn(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(ScannerOverlayPainterTest, FadesThePictureOutsideTheRoundedWindowAndOutlinesIt)
{
    QImage camera(300, 300, QImage::Format_ARGB32_Premultiplied);
    camera.fill(QColor(200, 40, 40));
    const ScannerOverlayPainter overlay(QRectF(50, 50, 200, 200));
    EXPECT_EQ(overlay.borderRadius(), 12);
    {
        QPainter painter(&camera);
        overlay.paint(painter, camera.size());
    }
    struct Case
    {
        const char *what;
        QPoint at;
        int minAlpha;
        int maxAlpha;
    };
    const Case faded[] = {
        {"far outside", {10, 10}, 120, 135},
        {"beside the window", {20, 150}, 120, 135},
        // Inside the square but outside its rounded corner (and past the outline).
        {"cut corner", {51, 51}, 120, 135},
        {"inside", {150, 150}, 255, 255},
        {"just inside the straight edge", {150, 56}, 255, 255},
    };
    for (const Case &c : faded) {
        SCOPED_TRACE(c.what);
        const int alpha = qAlpha(camera.pixel(c.at));
        EXPECT_GE(alpha, c.minAlpha);
        EXPECT_LE(alpha, c.maxAlpha);
    }
    // The picture's colour stays; only its opacity goes.
    EXPECT_EQ(QColor(camera.pixelColor(150, 150)), QColor(200, 40, 40));
    EXPECT_NEAR(camera.pixelColor(10, 10).red(), 200, 2); // the premultiplied form rounds
    // The outline, white and opaque, on the window's edge.
    EXPECT_EQ(camera.pixelColor(150, 50), QColor(Qt::white));
    EXPECT_EQ(camera.pixelColor(249, 150), QColor(Qt::white));

    EXPECT_FALSE(ScannerOverlayPainter(QRectF(50, 50, 200, 200), 20).shouldRepaint(overlay));
    EXPECT_TRUE(ScannerOverlayPainter(QRectF(50, 50, 201, 200)).shouldRepaint(overlay));
}

TEST(ScanTorchButtonTest, FollowsTheTorchAndTogglesOnlyWhenThereIsOne)
{
    ScriptedScanner scanner;
    ScanTorchButton button(&scanner);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.size(), QSize(48, 48));
    struct Case
    {
        TorchState torch;
        QColor ground; // at the left of the round ground, beside the icon
        bool enabled;
    };
    const Case cases[] = {
        {TorchState::Auto, QColor(0xFF9800), true},
        {TorchState::Off, QColor(0, 0, 0, 31), true},
        {TorchState::On, QColor(0xFF9800), true},
        {TorchState::Unavailable, QColor(0, 0, 0, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.torch));
        scanner.show(true, c.torch);
        EXPECT_EQ(button.isEnabled(), c.enabled);
        const QColor ground = drawn(button).pixelColor(4, 24);
        EXPECT_EQ(ground.alpha(), c.ground.alpha());
        if (c.ground.alpha() == 255) {
            EXPECT_EQ(ground, c.ground);
        }
    }

    // A click toggles the torch, and the button shows what the scanner then says.
    scanner.show(true, TorchState::Off);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(scanner.toggles, 1);
    EXPECT_EQ(scanner.torchState(), TorchState::On);
    EXPECT_EQ(drawn(button).pixelColor(4, 24), QColor(0xFF9800));
    // No torch: the click goes nowhere.
    scanner.stop();
    EXPECT_FALSE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(scanner.toggles, 1);
}
