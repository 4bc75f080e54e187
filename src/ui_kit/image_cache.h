#pragma once

#include <QByteArray>
#include <QHash>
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

    void insert(const QString &name, const QByteArray &bytes) { m_images.insert(name, bytes); }
    // The plain bytes of `name`; empty when the cache holds no such image.
    [[nodiscard]] QByteArray cachedImage(const QString &name) const { return m_images.value(name); }
    [[nodiscard]] qsizetype size() const { return m_images.size(); }
    void clear() { m_images.clear(); }

private:
    QHash<QString, QByteArray> m_images;
};

// Start-up's fill of the image cache: deciphers the desktop images into ImageCache, one after the
// other, then calls `done` with nothing, or with the error that ended it. The desktop image set
// does not exist yet, so the list is empty and the cache stays empty.
void loadDecryptedImages(const std::function<void(std::optional<QString> error)> &done);

} // namespace talv
