// The application's pictures: the desktop set deciphered at start under the build's key (the
// tests run with TALV_IMAGE_KEY_FILE set, as a deployment would), pictures that fail to decipher,
// the standard cipher layout, and a flag for every code of the region table.

#include "nodes/region_table.h"
#include "service_api/ciphers.h"
#include "service_api/deployment_settings.h"
#include "support/test_services.h"
#include "ui_kit/app_image.h"
#include "ui_kit/desktop_pictures.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/image_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace talv;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encoded(QColor colour, QSize size, const char *format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void loadNow()
{
    bool called = false;
    bool ok = false;
    loadDecryptedImages([&](const Result<> &loaded) {
        called = true;
        ok = loaded.ok();
    });
    QVERIFY(called);
    QVERIFY(ok);
}

} // namespace

class PicturesTest final : public QObject
{
    Q_OBJECT

private slots:
    void init() { ImageCache::instance().clear(); }
    void cleanup()
    {
        AppImage::setAssetRoot(QStringLiteral(":/assets/"));
        deploymentSettings() = DeploymentSettings::load();
        ImageCache::instance().clear();
    }

    // Start fills the map with every desktop picture, in list order, each a picture of its own
    // proportions drawn at twice its design size, but never wider than 1000 pixels.
    void startDeciphersEveryDesktopPicture()
    {
        QVERIFY(!deploymentSettings().readImageKey().isEmpty());
        loadNow();
        const QStringList names = DesktopPictures::names();
        QCOMPARE(names.size(), 66);
        QCOMPARE(names.first(), QStringLiteral("pc_bg.png"));
        QCOMPARE(names.last(), QStringLiteral("pc_toast2.png"));
        QCOMPARE(decryptedImages().size(), 66);
        for (const DesktopPictures::Entry &entry : DesktopPictures::all()) {
            const QImage image = QImage::fromData(decryptedImages().value(entry.name));
            QVERIFY2(!image.isNull(), qPrintable(entry.name));
            const int width = qMin(entry.designSize.width() * 2, 1000);
            QCOMPARE(image.size(), QSize(width, qRound(double(width) * entry.designSize.height() /
                                                       entry.designSize.width())));
        }
    }

    // A picture is drawn at the width asked, its height following its proportions; a name that is
    // no picture takes no room.
    void cachedImageSizes()
    {
        loadNow();
        std::unique_ptr<ImageView> toast(cachedImage(QStringLiteral("pc_toast1.png"), 24));
        QCOMPARE(toast->sizeHint(), QSize(24, 24));
        std::unique_ptr<ImageView> background(cachedImage(QStringLiteral("pc_bg.png"), 500));
        QCOMPARE(background->sizeHint(), QSize(500, 341));
        std::unique_ptr<ImageView> misspelt(cachedImage(QStringLiteral("pc_toast_1.png"), 24));
        QCOMPARE(misspelt->sizeHint(), QSize(0, 0));

        const QPixmap drawn = AppImage::cached(QStringLiteral("pc_toast1.png")).pixmap(24, 2.0);
        QCOMPARE(drawn.size(), QSize(48, 48));
        // The middle of the success icon is its green disc or white tick, never transparent.
        QVERIFY(qAlpha(drawn.toImage().pixel(24, 24)) > 200);
    }

    // Pictures whose asset is missing, cut short or under another key are logged and left out;
    // the others load, start goes on, and a left-out picture is an empty box of its size. The
    // same holds when the deciphering was begun ahead on a worker, and when that was dropped
    // (the step then deciphers on its own).
    void brokenPicturesBecomeEmptyBoxes_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("in the step") << false << false;
        QTest::newRow("begun ahead") << true << false;
        QTest::newRow("begun ahead, dropped") << true << true;
    }
    void brokenPicturesBecomeEmptyBoxes()
    {
        QFETCH(bool, ahead);
        QFETCH(bool, dropped);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("images/pc/imgs")));
        const QString from = QStringLiteral(":/assets/");
        const QString to = root.path() + QLatin1Char('/');
        for (const QString &name : DesktopPictures::names()) {
            const QString path = DesktopPictures::assetPath(name);
            QVERIFY(writeFile(to + path, readFile(from + path)));
        }
        const QString cut = DesktopPictures::assetPath(QStringLiteral("pc_logo.png"));
        QVERIFY(writeFile(to + cut, readFile(from + cut).left(10)));
        const QString padded = DesktopPictures::assetPath(QStringLiteral("pc_search.png"));
        QVERIFY(writeFile(to + padded, readFile(from + padded).left(16 + 32)));
        QVERIFY(QFile::remove(to + DesktopPictures::assetPath(QStringLiteral("pc_clear.png"))));
        AppImage::setAssetRoot(root.path());

        if (ahead)
            decipherImagesAhead();
        if (dropped)
            dropImagesAhead();
        QTest::ignoreMessage(QtWarningMsg, "[Images] 3 of 66 pictures are drawn as empty boxes");
        loadNow();
        QCOMPARE(decryptedImages().size(), 63);
        for (const char *missing : {"pc_logo.png", "pc_search.png", "pc_clear.png"})
            QVERIFY(!decryptedImages().contains(QString::fromLatin1(missing)));
        QVERIFY(decryptedImages().contains(QStringLiteral("pc_toast2.png")));

        std::unique_ptr<ImageView> logo(cachedImage(QStringLiteral("pc_logo.png"), 56));
        QCOMPARE(logo->sizeHint(), QSize(56, 56));
        logo->resize(logo->sizeHint());
        const QImage shown = logo->grab().toImage();
        QCOMPARE(qAlpha(shown.pixel(28, 28)), 0);
        std::unique_ptr<ImageView> title(cachedImage(QStringLiteral("pc_talvero.png"), 86));
        QCOMPARE(title->sizeHint(), QSize(86, 16));
    }

    // Without a key nothing deciphers, and nothing stops the start either.
    void withoutKeyEveryPictureIsEmpty()
    {
        deploymentSettings().imageKey.clear();
        deploymentSettings().imageKeyFile.clear();
        loadNow();
        QCOMPARE(decryptedImages().size(), 0);
        std::unique_ptr<ImageView> ring(
            cachedImage(QStringLiteral("pc_home_circle_quan_green.png"), 152));
        QCOMPARE(ring->sizeHint(), QSize(152, 152));
    }

    // A picture enciphered by the openssl command line (16 bytes of IV, then
    // `openssl enc -aes-128-cbc -K <key> -iv <iv>`) deciphers to the picture.
    void layoutIsTheStandardOne()
    {
        const QByteArray sealed = readFile(
            QStringLiteral(TALV_SOURCE_DIR "/tests/ui_kit/fixtures/toast1_openssl_enc.bin"));
        QVERIFY(sealed.size() > 16);
        const Result<QByteArray> plain = decryptAssetBytes(sealed, "8130475926135874");
        QVERIFY(plain.ok());
        const QImage image = QImage::fromData(*plain);
        QCOMPARE(image.size(), QSize(24, 24));
    }

    // A picture decodes in the format its name gives, or else by its content; one whose decoding
    // was begun ahead on a worker is the same picture, unless other bytes were put in since.
    void decodingByNameAndAhead()
    {
        ImageCache &cache = ImageCache::instance();
        const QByteArray red = encoded(Qt::red, {8, 4}, "PNG");
        const QByteArray blue = encoded(Qt::blue, {6, 6}, "PNG");
        cache.insert(QStringLiteral("named.png"), red);
        cache.insert(QStringLiteral("misnamed.png"), encoded(Qt::red, {8, 4}, "BMP"));
        cache.insert(QStringLiteral("unnamed"), red);
        cache.insert(QStringLiteral("ahead.png"), red);
        cache.insert(QStringLiteral("replaced.png"), red);
        cache.insert(QStringLiteral("broken.png"), QByteArray("not a picture"));
        cache.decodeAhead(QStringLiteral("ahead.png"));
        cache.decodeAhead(QStringLiteral("replaced.png"));
        cache.insert(QStringLiteral("replaced.png"), blue);
        cache.decodeAhead(QStringLiteral("missing.png"));

        const struct
        {
            const char *name;
            QSize size;
            QColor colour;
        } cases[] = {{"named.png", {8, 4}, Qt::red},
                     {"misnamed.png", {8, 4}, Qt::red},
                     {"unnamed", {8, 4}, Qt::red},
                     {"ahead.png", {8, 4}, Qt::red},
                     {"replaced.png", {6, 6}, Qt::blue}};
        for (const auto &c : cases) {
            const QImage image = cache.image(QString::fromLatin1(c.name));
            QVERIFY2(image.size() == c.size, c.name);
            QVERIFY2(image.pixelColor(0, 0) == c.colour, c.name);
        }
        QTest::ignoreMessage(QtWarningMsg, "[Images] not a picture: broken.png");
        QVERIFY(cache.image(QStringLiteral("broken.png")).isNull());
        QVERIFY(cache.image(QStringLiteral("missing.png")).isNull());
    }

    // Every flag code of the region table has its flag; the three-letter code shows the CN flag.
    void everyRegionHasAFlag()
    {
        for (const RegionTable::Row &row : RegionTable::rows()) {
            const QImage flag = AppImage::flag(row.flag).image();
            QVERIFY2(!flag.isNull(), qPrintable(row.flag));
            QCOMPARE(flag.size(), QSize(160, 120));
        }
        QCOMPARE(AppImage::flag(QStringLiteral("CHN")).image(),
                 AppImage::asset(QStringLiteral("images/flags/cn.png")).image());
        QVERIFY(AppImage::flag(QStringLiteral("XX")).isNull());
        QVERIFY(QFile::exists(QStringLiteral(TALV_SOURCE_DIR "/assets/images/flags/LICENSE")));
    }
};

TALV_QTEST_MAIN(PicturesTest)
#include "pictures_qtest.moc"
