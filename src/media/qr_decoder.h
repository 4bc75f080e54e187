#pragma once

#include "records/result.h"

#include <QImage>
#include <QRect>
#include <QStringList>

namespace talv {

// Reads the QR codes (no other kind) of a picture: a camera frame's brightness, an image, or a
// picture file. Thread-safe; it blocks the calling thread for the whole decode, so it runs on a
// worker thread, never on the UI thread.
class QrDecoder final
{
public:
    // Picture files larger than these are refused before their pixels are decoded.
    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maxPixels = 24'000'000;
    static constexpr int maxSide = 16384;

    // The codes of an 8-bit brightness plane (`stride` bytes a row) inside `area` (the whole
    // plane when empty), as texts in the order found.
    [[nodiscard]] static QStringList decodeLuminance(const uchar *bits, int width, int height,
                                                     int stride, QRect area = {});
    // The codes of `image` inside `area` (the whole image when empty).
    [[nodiscard]] static QStringList decodeImage(const QImage &image, QRect area = {});
    // The picture file at `path`, turned upright as its metadata says. Fails when the file cannot
    // be read as a picture, or when it is larger than maxFileBytes, wider or taller than maxSide or
    // holds more than maxPixels.
    [[nodiscard]] static Result<QImage> loadPicture(const QString &path);
    // The codes of the picture file at `path` (loadPicture). Fails when the file cannot be read as
    // a picture, or when it is larger than maxFileBytes, wider or taller than maxSide or holds more
    // than maxPixels.
    [[nodiscard]] static Result<QStringList> readPicture(const QString &path);
};

} // namespace talv
