#pragma once

#include "base/done.h"
#include "records/result.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace talv {

// The in-memory cache of the deciphered desktop images, by file name. Filled once at start;
// the desktop screens read it.
class ImageCache final
{
public:
    // The one of the process, built by start-up (tests build their own).
    static ImageCache &instance();

    void insert(const QString &name, const QByteArray &bytes);
    // The plain bytes of `name`; empty when the cache holds no such image.
    [[nodiscard]] QByteArray cachedImage(const QString &name) const { return m_images.value(name); }
    [[nodiscard]] bool contains(const QString &name) const { return m_images.contains(name); }
    [[nodiscard]] QStringList names() const { return m_images.keys(); }
    [[nodiscard]] qsizetype size() const { return m_images.size(); }
    [[nodiscard]] const QHash<QString, QByteArray> &all() const { return m_images; }
    void clear();

    // The decoded picture `name`; null when the cache has no such picture or its bytes are not
    // a picture (logged once). Drawing goes through AppImage::cached. A picture whose decoding
    // was begun ahead is taken from there, waiting for it if it is not done yet.
    [[nodiscard]] QImage image(const QString &name) const;
    // Begins decoding the picture `name` on a worker thread, so that a large picture is ready by
    // the time a screen asks for it; nothing when it is not cached or already decoded.
    void decodeAhead(const QString &name);

private:
    QHash<QString, QByteArray> m_images;
    mutable QHash<QString, QImage> m_decoded;
    mutable QHash<QString, QFuture<QImage>> m_decoding;
};

// The deciphered desktop pictures by file name, filled once at start.
[[nodiscard]] const QHash<QString, QByteArray> &decryptedImages();

// The picture in `file`, read in the format its suffix names without asking every image plugin
// (a file of another format is recognised by its content); null when it cannot be read.
[[nodiscard]] QImage readImageFile(const QString &file);

// Reads the enciphered asset of the desktop picture `name` and deciphers it under `key`; fails
// when the asset is missing or does not decipher.
[[nodiscard]] Result<QByteArray> loadDecryptedImage(const QString &name, const QByteArray &key);

// Start-up's fill of the image cache: deciphers every desktop picture into ImageCache, one after
// the other, under the deployment's image key. A picture that cannot be read or deciphered (or
// every picture, when no key is set) is logged and left out, so that it is drawn as an empty box
// of its size; `done` then gets a success.
// When the deciphering was begun ahead, it takes that work.
void loadDecryptedImages(const Done<> &done);

// Begins the deciphering of loadDecryptedImages on a worker thread, so that start-up's step finds
// it done. Call it on the thread that runs that step, once the application object exists (the
// deployment's settings are read).
void decipherImagesAhead();
// Waits for a deciphering begun ahead that no step took (a client that ends early) and drops it,
// so that no worker reads the pictures while the program ends.
void dropImagesAhead();

} // namespace talv
