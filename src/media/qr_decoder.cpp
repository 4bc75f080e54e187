#include "media/qr_decoder.h"
#include "media/log_category.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace talv {

namespace {

QStringList decodeView(const ZXing::ImageView &whole, QRect area)
{
    const ZXing::ImageView view =
        area.isEmpty() ? whole : whole.cropped(area.x(), area.y(), area.width(), area.height());
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

} // namespace

QStringList QrDecoder::decodeLuminance(const uchar *bits, int width, int height, int stride,
                                       QRect area)
{
    if (!bits || width <= 0 || height <= 0)
        return {};
    return decodeView(ZXing::ImageView(bits, width, height, ZXing::ImageFormat::Lum, stride),
                      area.intersected(QRect(0, 0, width, height)));
}

QStringList QrDecoder::decodeImage(const QImage &image, QRect area)
{
    if (image.isNull())
        return {};
    area = area.intersected(image.rect());
    // The formats the decoder reads as they are; every other one becomes brightness first.
    ZXing::ImageFormat format = ZXing::ImageFormat::None;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        format = ZXing::ImageFormat::Lum;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        format =
            Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB;
        break;
    case QImage::Format_RGB888:
        format = ZXing::ImageFormat::RGB;
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        format = ZXing::ImageFormat::RGBX;
        break;
    default:
        break;
    }
    if (format == ZXing::ImageFormat::None) {
        // Only the area is converted. A translucent picture is first laid on white, as it shows.
        QImage part = image.copy(area.isEmpty() ? image.rect() : area);
        if (part.hasAlphaChannel()) {
            QImage flat(part.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            flat.setDevicePixelRatio(part.devicePixelRatio());
            {
                QPainter painter(&flat);
                painter.drawImage(0, 0, part);
            }
            part = flat;
        }
        const QImage grey = part.convertToFormat(QImage::Format_Grayscale8);
        return decodeView(ZXing::ImageView(grey.constBits(), grey.width(), grey.height(),
                                           ZXing::ImageFormat::Lum, int(grey.bytesPerLine())),
                          {});
    }
    return decodeView(ZXing::ImageView(image.constBits(), image.width(), image.height(), format,
                                       int(image.bytesPerLine())),
                      area);
}

Result<QImage> QrDecoder::loadPicture(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return failed(QStringLiteral("the picture cannot be opened"));
    if (file.size() > maxFileBytes)
        return failed(QStringLiteral("the picture file is too large"));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A second bound for the formats that tell no size before decoding: no larger buffer.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    if (!reader.canRead())
        return failed(QStringLiteral("the file is not a picture: %1").arg(reader.errorString()));
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide ||
                           qint64(size.width()) * size.height() > maxPixels))
        return failed(QStringLiteral("the picture is too large (%1 x %2)")
                          .arg(size.width())
                          .arg(size.height()));
    const QImage image = reader.read();
    if (image.isNull())
        return failed(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    return image;
}

Result<QStringList> QrDecoder::readPicture(const QString &path)
{
    const Result<QImage> image = loadPicture(path);
    if (!image)
        return image.error();
    return decodeImage(*image);
}

} // namespace talv
