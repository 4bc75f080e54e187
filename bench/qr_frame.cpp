// One 1080p camera frame with a QR code: our decode of it (as the scan page's worker thread does,
// over the whole frame and over the scan window only) beside the decoder library's own read of
// the same frame with the same settings, in the same run. Medians of several runs.
//
//     bench_qr_frame [runs]

#include "media/qr_decoder.h"
#include "platform/scan_window.h"
#include "ui_kit/qr_code_view.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds of each run of `decode`, which must find one code every time.
double timed(int runs, const std::function<int()> &decode)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const int found = decode();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (found != 1) {
            std::fprintf(stderr, "a decode found %d codes\n", found);
            std::exit(1);
        }
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace talv;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 25;

    // A camera's view of a code on a screen: a grainy grey scene with the code in the middle,
    // about a third of the frame's height.
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int grey = 120 + int(noise.bounded(40)) + x / 40;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    {
        QPainter painter(&frame);
        const QImage code = QrCodeView::render(
            QStringLiteral(
                R"({"deviceCode":"0f3c9a1e-7d2b-4c55-9e0a-6b1f2d3c4e5f","deviceName":"PC"})"),
            380, QColor(235, 235, 235));
        painter.drawImage(QPoint((1920 - 380) / 2, (1080 - 380) / 2), code);
    }
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    // The scan page's window over a view of the frame's own size: the 400-unit square in the
    // middle, which holds the code.
    const QRect window =
        ScanWindow::inFrame(ScanWindow::forScreen({1920, 1080}), {1920, 1080}, frame.size());

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto library = [&hints](const QImage &image, ZXing::ImageFormat format) {
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(), format,
                                    int(image.bytesPerLine()));
        return int(ZXing::ReadBarcodes(view, hints).size());
    };

    const double libraryRgb = timed(runs, [&] { return library(frame, ZXing::ImageFormat::BGRX); });
    const double oursRgb = timed(runs, [&] { return int(QrDecoder::decodeImage(frame).size()); });
    const double oursRgbWindow =
        timed(runs, [&] { return int(QrDecoder::decodeImage(frame, window).size()); });
    const double libraryLum = timed(runs, [&] { return library(grey, ZXing::ImageFormat::Lum); });
    const double oursLum = timed(runs, [&] {
        return int(QrDecoder::decodeLuminance(grey.constBits(), grey.width(), grey.height(),
                                              int(grey.bytesPerLine()))
                       .size());
    });

    std::printf("1080p frame, QR only, median of %d runs (ms)\n", runs);
    std::printf("  %-44s %8.2f\n", "decoder library, RGB frame", libraryRgb);
    std::printf("  %-44s %8.2f   x%.2f\n", "ours, RGB frame", oursRgb, oursRgb / libraryRgb);
    std::printf("  %-44s %8.2f   x%.2f\n", "ours, RGB frame, scan window only", oursRgbWindow,
                oursRgbWindow / libraryRgb);
    std::printf("  %-44s %8.2f\n", "decoder library, brightness plane", libraryLum);
    std::printf("  %-44s %8.2f   x%.2f\n", "ours, brightness plane (YUV frames)", oursLum,
                oursLum / libraryLum);
    std::printf("  target: under 30 ms a frame\n");
    return 0;
}
