// The television's page frame and connect ring: the box they fill at any screen size, and how
// the ring follows the statuses it is given.

#include "base/timings.h"
#include "screens/tv/tv_connect_ring.h"
#include "screens/tv/tv_page_background.h"
#include "support/test_services.h"
#include "ui_kit/design_scale.h"

#include <QTest>
#include <QVBoxLayout>

using namespace talv;

namespace {

// A window of `size` holding `content` at its top left, filling it.
struct Screen
{
    Screen(QWidget *content, QSize size)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(size);
        window.show();
    }
    QWidget window;
};

} // namespace

class TvWidgetsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        timings() = Timings::scaled(0.05);
        DesignScale::setDesignSize({1280, 720});
    }
    void cleanup() { timings() = Timings{}; }

    void thePageFrameIsTheDesignBoxAtTheWidthFactor_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("box");
        QTest::newRow("design size") << QSize(1280, 720) << QSize(1280, 720);
        QTest::newRow("full HD") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("4:3, taller") << QSize(1280, 960) << QSize(1280, 720);
        QTest::newRow("narrower") << QSize(960, 720) << QSize(960, 540);
    }

    void thePageFrameIsTheDesignBoxAtTheWidthFactor()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, box);
        auto *content = new QWidget;
        auto *frame = new TvPageBackground(content);
        Screen shown(frame, screen);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTRY_COMPARE(frame->size(), box);
        QCOMPARE(content->geometry(), QRect(QPoint(0, 0), box));
        // The picture covers the box to its corners.
        const QImage drawn = frame->grab().toImage();
        for (const QPoint &corner : {QPoint(1, 1), QPoint(box.width() - 2, box.height() - 2)})
            QVERIFY(qAlpha(drawn.pixel(corner)) == 255 && drawn.pixel(corner) != qRgb(0, 0, 0));
    }

    void theRingShowsTheStatusItIsGiven()
    {
        struct Case
        {
            SDConnectStatus status;
            const char *image;
            const char *label;
        };
        const Case cases[] = {
            {SDConnectStatus::wait, "images/tv/tv_home_circle_gray.png", "一键加速"},
            {SDConnectStatus::connecting, "images/tv/tv_home_circle_yellow.png", "连接中..."},
            {SDConnectStatus::connected, "images/tv/tv_home_circle_green.png", "断开连接"},
        };
        for (const Case &c : cases) {
            QCOMPARE(TvConnectRing::ringImageFor(c.status), QString::fromLatin1(c.image));
            QCOMPARE(TvConnectRing::labelFor(c.status), QString::fromUtf8(c.label));
        }
    }

    void theRingTurnsFromConnectingUntilTheNextConnectingOrConnected()
    {
        // Turns long beside the waits' steps of 50 ms, so that a wait samples the ring's motion
        // rather than the same point of every short turn; a busy machine only makes it turn less.
        timings().ringTurn = std::chrono::milliseconds(4000);
        auto *ring = new TvConnectRing;
        Screen shown(ring, {420, 491});
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(!ring->rotating());
        ring->setStatus(SDConnectStatus::wait); // the same status: nothing
        QVERIFY(!ring->rotating());

        // wait → connecting: it turns, a whole turn per ring turn's time.
        ring->setStatus(SDConnectStatus::connecting);
        QVERIFY(ring->rotating());
        QTRY_VERIFY(ring->angle() > 0.5);
        // connecting → wait (disconnected while connecting): it keeps turning, gray.
        ring->setStatus(SDConnectStatus::wait);
        QVERIFY(ring->rotating());
        // → connected (the earlier connect's report): it stops where it is.
        ring->setStatus(SDConnectStatus::connected);
        QVERIFY(!ring->rotating());
        const double stopped = ring->angle();
        QTest::qWait(200); // a dozen frames: a check that it stays
        QCOMPARE(ring->angle(), stopped);
        // → wait leaves it still; → connecting turns it on from there, not from 0.
        ring->setStatus(SDConnectStatus::wait);
        QVERIFY(!ring->rotating());
        ring->setStatus(SDConnectStatus::connecting);
        QVERIFY(ring->rotating());
        QTRY_VERIFY(ring->angle() > stopped + 0.5);
        QVERIFY(ring->angle() < stopped + 6.28318 + 1e-9);
        // connecting → connected → connecting → connected: every one of them flips it.
        ring->setStatus(SDConnectStatus::connected);
        QVERIFY(!ring->rotating());
        ring->setStatus(SDConnectStatus::connecting);
        QVERIFY(ring->rotating());
        ring->setStatus(SDConnectStatus::connected);
        QVERIFY(!ring->rotating());
    }
};

TALV_QTEST_MAIN(TvWidgetsTest)
#include "tv_widgets_qtest.moc"
