// Build-time tool: renders SVG drawings to PNG files and, given a key file, enciphers each PNG as
// the client's picture loader reads it (16 random bytes of IV, then the AES-CBC ciphertext of the
// PNG with PKCS#7 padding; the key's length picks AES-128, -192 or -256).
//
//   talv_picture_tool --out DIR (--scale S | --width W) [--max-width M] [--key-file FILE]
//                     drawing.svg...
//
// Each drawing.svg becomes DIR/drawing.png, its pixel size the drawing's own size times S, or
// W wide with the drawing's proportions; never wider than M (large backgrounds stay small in
// memory once decoded).

#include "picture_tool/picture_cipher.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

struct Options
{
    QString outDir;
    double scale = 0;
    int width = 0;
    int maxWidth = 0;
    QString keyFile;
    QStringList drawings;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "talv_picture_tool: %s\n", qPrintable(message));
    return 1;
}

std::optional<Options> parse(const QStringList &args)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--out") && hasValue)
            options.outDir = args[++i];
        else if (arg == QLatin1String("--scale") && hasValue)
            options.scale = args[++i].toDouble();
        else if (arg == QLatin1String("--width") && hasValue)
            options.width = args[++i].toInt();
        else if (arg == QLatin1String("--max-width") && hasValue)
            options.maxWidth = args[++i].toInt();
        else if (arg == QLatin1String("--key-file") && hasValue)
            options.keyFile = args[++i];
        else if (arg.startsWith(QLatin1String("--")))
            return std::nullopt;
        else
            options.drawings.append(arg);
    }
    if (options.outDir.isEmpty() || (options.scale <= 0) == (options.width <= 0))
        return std::nullopt;
    return options;
}

// The drawing's text, with a radius added to every radial gradient that has none: the SVG reader
// drops a radial gradient that only carries colour stops for others to refer to, and with it
// every gradient that refers to it.
QByteArray readDrawing(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression bareRadial(QStringLiteral("<radialGradient(?![^>]*\\sr=)"));
    text.replace(bareRadial, QStringLiteral("<radialGradient r=\"50%\""));
    return text.toUtf8();
}

QByteArray renderPng(const QString &path, const Options &options, QString *error)
{
    QSvgRenderer renderer(readDrawing(path));
    if (!renderer.isValid()) {
        *error = QStringLiteral("not a drawing: ") + path;
        return {};
    }
    const QSizeF own = renderer.viewBoxF().size();
    if (own.isEmpty()) {
        *error = QStringLiteral("drawing without a size: ") + path;
        return {};
    }
    int width = options.width > 0 ? options.width : qRound(own.width() * options.scale);
    if (options.maxWidth > 0)
        width = qMin(width, options.maxWidth);
    const QSize pixels(width, qRound(width * own.height() / own.width()));
    QImage image(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = QStringLiteral("cannot encode ") + path;
        return {};
    }
    return png;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir; // the toolkit wants a private runtime folder; any will do
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    QGuiApplication app(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options)
        return fail(QStringLiteral("usage: --out DIR (--scale S | --width W) [--max-width M] "
                                   "[--key-file FILE] drawing.svg..."));

    QByteArray key;
    if (!options->keyFile.isEmpty()) {
        QFile file(options->keyFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the key file ") + options->keyFile);
        key = file.readAll().trimmed();
        if (!talv::PictureCipher::keyLengthFits(key))
            return fail(QStringLiteral("the key must be 16, 24 or 32 characters"));
    }

    for (const QString &path : options->drawings) {
        QString error;
        QByteArray bytes = renderPng(path, *options, &error);
        if (bytes.isEmpty())
            return fail(error);
        if (!key.isEmpty()) {
            bytes = talv::PictureCipher::encipher(bytes, key);
            if (bytes.isEmpty())
                return fail(QStringLiteral("cannot encipher ") + path);
        }
        const QString target =
            options->outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + ".png";
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size())
            return fail(QStringLiteral("cannot write ") + target);
    }
    return 0;
}
