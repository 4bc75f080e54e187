/*
 * Resolves a picture from its source and name each time it is needed: size, pixmap and drawing all
 * go through image(), which asks ImageCache or a table of decoded asset files. An AppImage
 * therefore holds no pixels itself. Asset paths are read below one shared root folder, and each
 * decoded result, failures included, stays in the table for the rest of the run. Root and table
 * are shared without a lock, so they are to be used from one thread.
 */
#include "ui_kit/app_image.h"
#include "ui_kit/log_category.h"

#include "ui_kit/desktop_pictures.h"
#include "ui_kit/image_cache.h"

#include <QDebug>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace talv {

namespace {

QString &root()
{
    static QString value = QStringLiteral(":/assets/");
    return value;
}

// Decoded assets by path; a missing or broken asset is remembered as a null image.
const QImage &assetImage(const QString &path)
{
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end()) {
        const QImage image = readImageFile(root() + path);
        if (image.isNull())
            qCWarning(uiLog).noquote() << "[Images] no picture at" << path;
        it = decoded.insert(path, image);
    }
    // The reference holds only until the table next changes; image() copies it out at once, which
    // is cheap because QImage shares its pixels.
    return *it;
}

} // namespace

AppImage AppImage::cached(const QString &fileName)
{
    return AppImage(Source::cache, fileName);
}

AppImage AppImage::asset(const QString &path)
{
    return AppImage(Source::asset, path);
}

AppImage AppImage::flag(const QString &code)
{
    // The region table's only three-letter code stands for the same flag as "CN".
    QString file = code.trimmed().toLower();
    if (file == QLatin1String("chn"))
        file = QStringLiteral("cn");
    return asset(QStringLiteral("images/flags/") + file + QStringLiteral(".png"));
}

void AppImage::setAssetRoot(const QString &path)
{
    // Paths are appended to the root by plain concatenation, so "/tmp/a" has to become "/tmp/a/".
    // A path decoded earlier keeps its old picture after the root changes.
    root() = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString AppImage::assetRoot()
{
    return root();
}

QImage AppImage::image() const
{
    switch (m_source) {
    case Source::cache:
        return ImageCache::instance().image(m_name);
    case Source::asset:
        return assetImage(m_name);
    case Source::none:
        break;
    }
    return {};
}

bool AppImage::isNull() const
{
    return image().isNull();
}

void AppImage::drawRounded(QPainter &painter, const QRectF &box, double radius) const
{
    const QImage picture = image();
    if (picture.isNull())
        return;
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.save();
    // Intersecting keeps a clip the caller has already set, and the restore below brings it back.
    // The picture is stretched to the box, whatever its proportions.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(box, picture);
    painter.restore();
}

QSizeF AppImage::sizeAt(double width) const
{
    const QImage picture = image();
    if (picture.isNull() || picture.width() == 0) {
        // A desktop picture that could not be deciphered keeps its place as an empty box.
        if (m_source == Source::cache) {
            // A design size of 200 × 100 at width 50 gives a box of 50 × 25.
            if (const std::optional<QSize> design = DesktopPictures::designSizeOf(m_name))
                return {width, width * design->height() / design->width()};
        }
        return {};
    }
    return {width, width * picture.height() / picture.width()};
}

QPixmap AppImage::pixmap(double width, qreal devicePixelRatio) const
{
    const QImage picture = image();
    if (picture.isNull() || width <= 0)
        return {};
    const QSizeF logical = sizeAt(width);
    // A 40 × 20 picture at width 10 and ratio 1.5 is 10 × 5 logical and 15 × 8 physical pixels. A
    // very flat picture still gets one pixel, as scaling to zero would give a null image.
    const QSize physical = (logical * devicePixelRatio).toSize().expandedTo({1, 1});
    QPixmap out = QPixmap::fromImage(
        picture.scaled(physical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

} // namespace talv
