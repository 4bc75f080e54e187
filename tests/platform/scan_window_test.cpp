// The scan page's window and the frame pixels under it.

#include "platform/scan_window.h"

#include <gtest/gtest.h>

using namespace talv;

TEST(ScanWindowTest, IsACentredSquareOfTwoThirdsOfTheWidthUpTo400)
{
    const QRectF narrow = ScanWindow::forScreen({360, 640});
    EXPECT_DOUBLE_EQ(narrow.width(), 241.2);
    EXPECT_DOUBLE_EQ(narrow.height(), 241.2);
    EXPECT_EQ(narrow.center(), QPointF(180, 320));
    EXPECT_EQ(ScanWindow::forScreen({800, 1200}), QRectF(200, 400, 400, 400));
}

TEST(ScanWindowTest, MapsOntoTheFrameThatCoversTheView)
{
    struct Case
    {
        const char *what;
        QRectF window;
        QSizeF view;
        QSize frame;
        QRect area;
    };
    const Case cases[] = {
        // Same shape, twice the size: everything doubles.
        {"scaled", {10, 20, 30, 40}, {100, 100}, {200, 200}, {20, 40, 60, 80}},
        // A landscape frame on a portrait view: scaled by 680/1080, its sides cut off (424.4
        // units each); partly covered pixels count.
        {"sides cut",
         {60, 220, 240, 240},
         {360, 680},
         {1920, 1080},
         QRect(QPoint(769, 349), QPoint(1150, 730))},
        // A window reaching past the frame is clipped to it.
        {"clipped", {-10, -10, 50, 50}, {100, 100}, {100, 100}, {0, 0, 40, 40}},
        {"no window", {}, {100, 100}, {640, 480}, {0, 0, 640, 480}},
        {"no view", {0, 0, 10, 10}, {}, {640, 480}, {0, 0, 640, 480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanWindow::inFrame(c.window, c.view, c.frame), c.area);
    }
}
