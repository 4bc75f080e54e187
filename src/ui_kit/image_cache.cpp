#include "ui_kit/image_cache.h"

#include <QDebug>
#include <QStringList>

namespace talv {

namespace {

// The desktop images to decipher at start.
const QStringList &desktopImageNames()
{
    static const QStringList names;
    return names;
}

} // namespace

ImageCache &ImageCache::instance()
{
    static ImageCache *const cache = new ImageCache; // lives until the process ends
    return *cache;
}

void ImageCache::insert(const QString &name, const QByteArray &bytes)
{
    m_images.insert(name, bytes);
    m_decoded.remove(name);
}

void ImageCache::clear()
{
    m_images.clear();
    m_decoded.clear();
}

QImage ImageCache::image(const QString &name) const
{
    auto it = m_decoded.find(name);
    if (it == m_decoded.end()) {
        QImage image;
        const auto bytes = m_images.constFind(name);
        if (bytes != m_images.constEnd() && !image.loadFromData(*bytes))
            qWarning().noquote() << "[Images] not a picture:" << name;
        it = m_decoded.insert(name, image);
    }
    return *it;
}

void loadDecryptedImages(const std::function<void(std::optional<QString> error)> &done)
{
    qDebug().noquote() << "[Images] deciphering" << desktopImageNames().size() << "images";
    qDebug().noquote() << "[Images] cache holds" << ImageCache::instance().size() << "images";
    done(std::nullopt);
}

} // namespace talv
