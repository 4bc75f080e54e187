#pragma once

#include <QFuture>
#include <QString>

namespace talv {

// Texts among the application's assets (the agreement documents), read whole as UTF-8 through the
// asset root (see AppImage::assetRoot) and kept per path for the rest of the run, so a document
// opened again is not read again. A missing or unreadable asset gives a failed future whose
// exception (std::runtime_error) names the path.
class AssetTexts final
{
public:
    [[nodiscard]] static QFuture<QString> loadAssetText(const QString &path);
    [[nodiscard]] static QFuture<QString> loadPrivacyText();
    [[nodiscard]] static QFuture<QString> loadTermsText();
    // Forgets the kept texts (tests).
    static void forget();
};

// The error text of a failed load, for the screens that show it.
[[nodiscard]] QString assetTextError(const QFuture<QString> &future);

} // namespace talv
