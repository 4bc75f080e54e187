/*
 * Reads text assets synchronously and returns futures that are already finished, holding either
 * the text or an exception. Successful reads are kept by path; a failed one is not, so the next
 * call tries the file again.
 */
#include "ui_kit/asset_texts.h"

#include "ui_kit/app_image.h"

#include <QFile>
#include <QHash>
#include <QPromise>

#include <stdexcept>

namespace talv {

namespace {

QHash<QString, QString> &kept()
{
    static QHash<QString, QString> texts;
    return texts;
}

} // namespace

QFuture<QString> AssetTexts::loadAssetText(const QString &path)
{
    QPromise<QString> promise;
    promise.start();
    auto it = kept().constFind(path);
    if (it == kept().cend()) {
        QFile file(AppImage::assetRoot() + path);
        if (file.open(QIODevice::ReadOnly)) {
            it = kept().insert(path, QString::fromUtf8(file.readAll()));
        } else {
            promise.setException(std::make_exception_ptr(std::runtime_error(
                QStringLiteral("Unable to load asset: \"%1\".").arg(path).toStdString())));
            promise.finish();
            return promise.future();
        }
    }
    promise.addResult(*it);
    promise.finish();
    return promise.future();
}

QFuture<QString> AssetTexts::loadPrivacyText()
{
    return loadAssetText(QStringLiteral("docs/privacy.md"));
}

QFuture<QString> AssetTexts::loadTermsText()
{
    return loadAssetText(QStringLiteral("docs/tos.md"));
}

void AssetTexts::forget()
{
    kept().clear();
}

QString assetTextError(const QFuture<QString> &future)
{
    // waitForFinished() is not const, so it is called on a copy, which shares the same state. It
    // blocks if the future is still running.
    QFuture<QString> finished = future;
    try {
        finished.waitForFinished(); // throws the stored failure
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // An empty string means the load succeeded.
    return {};
}

} // namespace talv
