#include "ui_kit/image_cache.h"
#include "ui_kit/log_category.h"

#include "records/service_slot.h"
#include "service_api/ciphers.h"
#include "service_api/deployment_settings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/desktop_pictures.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <future>
#include <utility>

namespace talv {

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Decodes the bytes of the picture `name` in the format its suffix names, without asking the
// image plugins (the toolkit would load every one of them to ask); bytes of another format are
// then recognised by their content.
QImage decode(const QString &name, const QByteArray &bytes)
{
    const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    if (!format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
    }
    return QImage::fromData(bytes);
}

// The desktop pictures deciphered under the deployment's image key, in list order, and the ones
// that could not be, with the reason.
struct Deciphered
{
    bool keySet = false;
    QList<std::pair<QString, QByteArray>> images;
    QList<std::pair<QString, QString>> failures;
};

Deciphered decipherAll()
{
    Deciphered result;
    const QByteArray key = deploymentSettings().readImageKey();
    result.keySet = !key.isEmpty();
    if (!result.keySet)
        return result;
    for (const QString &name : DesktopPictures::names()) {
        Result<QByteArray> image = loadDecryptedImage(name, key);
        if (image)
            result.images.emplaceBack(name, std::move(image).value());
        else
            result.failures.emplaceBack(name, image.error().message);
    }
    return result;
}

// The deciphering begun ahead, until the step takes it.
std::future<Deciphered> &ahead()
{
    static std::future<Deciphered> pending;
    return pending;
}

} // namespace

ImageCache &ImageCache::instance()
{
    return ServiceSlot<ImageCache>::get("ImageCache");
}

void ImageCache::insert(const QString &name, const QByteArray &bytes)
{
    m_images.insert(name, bytes);
    m_decoded.remove(name);
    m_decoding.remove(name);
}

void ImageCache::clear()
{
    m_images.clear();
    m_decoded.clear();
    m_decoding.clear();
}

QImage ImageCache::image(const QString &name) const
{
    auto it = m_decoded.find(name);
    if (it == m_decoded.end()) {
        QImage image;
        const auto bytes = m_images.constFind(name);
        if (const auto ahead = m_decoding.find(name); ahead != m_decoding.end()) {
            // Waits for the worker, or decodes here when no worker has taken it up yet.
            image = ahead->result();
            m_decoding.erase(ahead);
        } else if (bytes != m_images.constEnd()) {
            image = decode(name, *bytes);
        }
        if (bytes != m_images.constEnd() && image.isNull())
            qCWarning(uiLog).noquote() << "[Images] not a picture:" << name;
        it = m_decoded.insert(name, image);
    }
    return *it;
}

void ImageCache::decodeAhead(const QString &name)
{
    const auto bytes = m_images.constFind(name);
    if (bytes == m_images.constEnd() || m_decoded.contains(name) || m_decoding.contains(name))
        return;
    m_decoding.insert(name,
                      QtConcurrent::run([name, data = *bytes] { return decode(name, data); }));
}

const QHash<QString, QByteArray> &decryptedImages()
{
    return ImageCache::instance().all();
}

QImage readImageFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return decode(file, in.readAll());
}

Result<QByteArray> loadDecryptedImage(const QString &name, const QByteArray &key)
{
    QFile file(AppImage::assetRoot() + DesktopPictures::assetPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("no such asset"));
    // Deciphered where the pictures lie (built-in resources are mapped in place), without a copy.
    if (const uchar *mapped = file.map(0, file.size()))
        return decryptAssetBytes(QByteArrayView(mapped, file.size()), key);
    return decryptAssetBytes(file.readAll(), key);
}

void loadDecryptedImages(const Done<> &done)
{
    ImageCache &cache = ImageCache::instance();
    qCDebug(uiLog).noquote() << "解密的图片数组开始：" << cache.names() << "-----" << now();
    std::future<Deciphered> &pending = ahead();
    const Deciphered deciphered = pending.valid() ? pending.get() : decipherAll();
    if (!deciphered.keySet) {
        qCWarning(uiLog).noquote()
            << "[Images] no image key is set (TALV_IMAGE_KEY, TALV_IMAGE_KEY_FILE or"
            << "\"imageKeyFile\"): the desktop pictures are drawn as empty boxes";
    }
    for (const auto &[name, bytes] : deciphered.images)
        cache.insert(name, bytes);
    // One picture that cannot be read or deciphered is drawn as an empty box; the rest of the
    // pictures and the start go on.
    for (const auto &[name, reason] : deciphered.failures)
        qCWarning(uiLog).noquote() << "[Images] cannot decipher" << name << ":" << reason;
    if (!deciphered.failures.isEmpty())
        qCWarning(uiLog).noquote()
            << "[Images]" << deciphered.failures.size() << "of" << DesktopPictures::all().size()
            << "pictures are drawn as empty boxes";
    qCDebug(uiLog).noquote() << "解密的图片数组结束-----------------" << now();
    done(succeeded());
}

void decipherImagesAhead()
{
    std::future<Deciphered> &pending = ahead();
    if (!pending.valid())
        pending = std::async(std::launch::async, decipherAll);
}

void dropImagesAhead()
{
    std::future<Deciphered> &pending = ahead();
    if (pending.valid())
        pending.wait();
    pending = {};
}

} // namespace talv
