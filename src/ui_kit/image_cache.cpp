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

void loadDecryptedImages(const std::function<void(std::optional<QString> error)> &done)
{
    qDebug().noquote() << "[Images] deciphering" << desktopImageNames().size() << "images";
    qDebug().noquote() << "[Images] cache holds" << ImageCache::instance().size() << "images";
    done(std::nullopt);
}

} // namespace talv
