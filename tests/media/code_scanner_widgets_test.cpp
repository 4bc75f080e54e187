// The code scanner's frame sources and their decoding thread: pictures standing in for a camera,
// the scan window, the dropping of frames while one is decoded, and a machine without a camera.

#include "media/camera_code_scanner.h"
#include "media/decode_worker.h"
#include "media/media_code_scanners.h"
#include "media/picture_code_scanner.h"
#include "platform/scan_window.h"
#include "ui_kit/qr_code_view.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace talv;
using namespace std::chrono_literals;

namespace {

class CodeScannerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A 1000 x 600 frame on white with the given codes, each 240 pixels wide, at their places.
    QString frame(const QString &name, const QList<std::pair<QString, QPoint>> &codes)
    {
        QImage image(1000, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (const auto &[text, at] : codes)
            painter.drawImage(at, QrCodeView::render(text, 240, Qt::white));
        painter.end();
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(CodeScannerTest, PictureFramesReportTheirCodesWhileRunningOnly)
{
    PictureCodeScanner scanner({frame(QStringLiteral("empty.png"), {}),
                                frame(QStringLiteral("code.png"),
                                      {{QStringLiteral(R"({"deviceCode":"abc"})"), {380, 180}}})},
                               5ms);
    EXPECT_TRUE(scanner.hasFrames());
    EXPECT_FALSE(scanner.isRunning());
    QSignalSpy states(&scanner, &CodeScanner::stateChanged);
    QSignalSpy detected(&scanner, &CodeScanner::detected);

    scanner.start();
    EXPECT_TRUE(scanner.isRunning());
    EXPECT_EQ(scanner.torchState(), TorchState::Unavailable);
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_EQ(detected.first().first().toStringList(),
              QStringList{QStringLiteral(R"({"deviceCode":"abc"})")});
    scanner.toggleTorch(); // no torch: nothing changes
    EXPECT_EQ(scanner.torchState(), TorchState::Unavailable);

    scanner.stop();
    EXPECT_FALSE(scanner.isRunning());
    EXPECT_EQ(states.count(), 2);
    detected.clear();
    // Several frame periods: a decode that was under way reports nothing after the stop.
    QTest::qWait(100);
    EXPECT_TRUE(detected.isEmpty());
}

TEST_F(CodeScannerTest, OnlyTheCodeInsideTheScanWindowIsRead)
{
    // The frame fills a 500 x 500 view by covering it (scaled by 5/6, its sides cut off), so the
    // window, the view's centre square of 335, is frame pixels 299..700 x 99..500.
    const QString path = frame(QStringLiteral("two.png"), {{QStringLiteral("left"), {20, 20}},
                                                           {QStringLiteral("middle"), {380, 180}}});
    PictureCodeScanner scanner({path}, 5ms);
    scanner.setScanWindow(ScanWindow::forScreen({500, 500}), {500, 500});
    EXPECT_EQ(scanner.frameArea({1000, 600}), QRect(QPoint(299, 99), QPoint(700, 500)));
    QSignalSpy detected(&scanner, &CodeScanner::detected);
    scanner.start();
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_EQ(detected.first().first().toStringList(), QStringList{QStringLiteral("middle")});

    // Without a window the whole frame counts: both codes.
    scanner.stop();
    scanner.setScanWindow({}, {});
    detected.clear();
    scanner.start();
    ASSERT_TRUE(detected.wait(10000));
    QStringList both = detected.first().first().toStringList();
    both.sort();
    EXPECT_EQ(both, (QStringList{QStringLiteral("left"), QStringLiteral("middle")}));
}

TEST_F(CodeScannerTest, FramesOfferedWhileOneIsDecodedAreDropped)
{
    DecodeWorker worker;
    QSignalSpy decoded(&worker, &DecodeWorker::decoded);
    QSemaphore gate;
    Qt::HANDLE decodingThread = nullptr;
    ASSERT_TRUE(worker.offerFrame([&] {
        decodingThread = QThread::currentThreadId();
        gate.acquire();
        return QStringList{QStringLiteral("first")};
    }));
    EXPECT_TRUE(worker.isBusy());
    int dropped = 0;
    for (int i = 0; i < 50; ++i)
        dropped += worker.offerFrame([] { return QStringList{QStringLiteral("later")}; }) ? 0 : 1;
    EXPECT_EQ(dropped, 50);
    gate.release();
    ASSERT_TRUE(decoded.wait(10000));
    EXPECT_EQ(decoded.first().first().toStringList(), QStringList{QStringLiteral("first")});
    EXPECT_NE(decodingThread, QThread::currentThreadId());
    EXPECT_FALSE(worker.isBusy());
    // Free again: the next frame is taken.
    EXPECT_TRUE(worker.offerFrame([] { return QStringList(); }));
    ASSERT_TRUE(decoded.wait(10000));
}

TEST_F(CodeScannerTest, PictureReadsAnswerInOrderAndNotForAContextThatIsGone)
{
    const QString code = frame(QStringLiteral("code.png"), {{QStringLiteral("x"), {380, 180}}});
    MediaCodeScanners scanners;
    bool goneAnswered = false;
    auto *gone = new QObject;
    scanners.readPicture(code, gone, [&](const Result<QStringList> &) { goneAnswered = true; });
    delete gone;
    std::optional<Result<QStringList>> answer;
    QObject context;
    scanners.readPicture(code, &context, [&](const Result<QStringList> &codes) { answer = codes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), QStringList{QStringLiteral("x")});
    EXPECT_FALSE(goneAnswered);
}

TEST_F(CodeScannerTest, WithoutACameraTheCameraScannerSaysSoAndNeverRuns)
{
    CameraCodeScanner scanner;
    EXPECT_FALSE(scanner.hasFrames());
    EXPECT_EQ(scanner.videoSink(), nullptr);
    QSignalSpy states(&scanner, &CodeScanner::stateChanged);
    scanner.start();
    scanner.toggleTorch();
    EXPECT_FALSE(scanner.isRunning());
    EXPECT_EQ(scanner.torchState(), TorchState::Unavailable);
    EXPECT_TRUE(states.isEmpty());
    scanner.stop();
}

} // namespace
