#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

// The in-memory cache of the deciphered desktop images, by file name. Filled once at start;
// the desktop screens read it.
class ImageCache final
{
public:
    static ImageCache &instance();

    void insert(const QString &name, const QByteArray &bytes);
    // The plain bytes of `name`; empty when the cache holds no such image.
    [[nodiscard]] QByteArray cachedImage(const QString &name) const { return m_images.value(name); }
    [[nodiscard]] bool contains(const QString &name) const { return m_images.contains(name); }
    [[nodiscard]] QStringList names() const { return m_images.keys(); }
    [[nodiscard]] qsizetype size() const { return m_images.size(); }
    void clear();

    // The decoded picture `name`; null when the cache has no such picture or its bytes are not
    // a picture (logged once). Drawing goes through AppImage::cached.
    [[nodiscard]] QImage image(const QString &name) const;

private:
    QHash<QString, QByteArray> m_images;
    mutable QHash<QString, QImage> m_decoded;
};

// Start-up's fill of the image cache: deciphers the desktop images into ImageCache, one after the
// other, then calls `done` with nothing, or with the error that ended it. The desktop image set
// does not exist yet, so the list is empty and the cache stays empty.
void loadDecryptedImages(const std::function<void(std::optional<QString> error)> &done);

} // namespace talv
