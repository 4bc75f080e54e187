// The desktop pictures at start: reading, deciphering and decoding all of them (what start-up does
// before the first frame, and what the first drawing of each picture adds), beside a bare read of
// the same enciphered bytes from the same files, in the same run. Medians of several runs.
//
//     bench_images [runs]
//
// Needs the image key the build enciphered the pictures with (TALV_IMAGE_KEY_FILE; the build's
// own key by default).

#include "records/service_slot.h"
#include "service_api/deployment_settings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/desktop_pictures.h"
#include "ui_kit/image_cache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace talv;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TALV_IMAGE_KEY") &&
        qEnvironmentVariableIsEmpty("TALV_IMAGE_KEY_FILE"))
        qputenv("TALV_IMAGE_KEY_FILE", TALV_PICTURE_KEY_FILE);
    QGuiApplication app(argc, argv);
    const OwnedService<ImageCache> images(std::make_unique<ImageCache>());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // The enciphered pictures as files, the way a deployment lays them out.
    QTemporaryDir root;
    qint64 totalBytes = 0;
    for (const QString &name : DesktopPictures::names()) {
        const QString path = DesktopPictures::assetPath(name);
        QFile from(QStringLiteral(":/assets/") + path);
        if (!from.open(QIODevice::ReadOnly) ||
            !QDir(root.path()).mkpath(QStringLiteral("images/pc/imgs")))
            return 1;
        const QByteArray bytes = from.readAll();
        totalBytes += bytes.size();
        QFile to(root.filePath(path));
        if (!to.open(QIODevice::WriteOnly) || to.write(bytes) != bytes.size())
            return 1;
    }
    AppImage::setAssetRoot(root.path());

    std::vector<double> bare, deciphered, decoded;
    qint64 sink = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &name : DesktopPictures::names()) {
            QFile file(root.filePath(DesktopPictures::assetPath(name)));
            if (file.open(QIODevice::ReadOnly))
                sink += file.readAll().size();
        }
        bare.push_back(timer.nsecsElapsed() / 1e6);

        ImageCache::instance().clear();
        timer.restart();
        loadDecryptedImages([](const Result<> &) {});
        deciphered.push_back(timer.nsecsElapsed() / 1e6);
        for (const QString &name : DesktopPictures::names())
            sink += ImageCache::instance().image(name).width();
        decoded.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (ImageCache::instance().size() != DesktopPictures::all().size()) {
        std::fprintf(stderr, "only %lld of %lld pictures deciphered: is the key the build's?\n",
                     qlonglong(ImageCache::instance().size()),
                     qlonglong(DesktopPictures::all().size()));
        return 1;
    }
    const double base = median(bare);
    std::printf("%lld desktop pictures, %lld enciphered bytes, %d runs (sink %lld)\n",
                qlonglong(DesktopPictures::all().size()), totalBytes, runs, sink);
    std::printf("bare read of the files:            median %.2f ms\n", base);
    std::printf("read + decipher (start-up):        median %.2f ms  (%.1fx the bare read)\n",
                median(deciphered), median(deciphered) / base);
    std::printf("read + decipher + decode all:      median %.2f ms  (%.1fx the bare read)\n",
                median(decoded), median(decoded) / base);
    return 0;
}
