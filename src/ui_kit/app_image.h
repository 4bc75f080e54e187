#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace talv {

// A picture of the application: either one of the deciphered desktop pictures by file name
// ("pc_logo.png", from ImageCache) or a plain asset by path ("images/tv/tv_logo.png", from the
// application's built-in assets). Drawn at a width; the height follows the picture's proportions.
class AppImage final
{
public:
    AppImage() = default;
    [[nodiscard]] static AppImage cached(const QString &fileName);
    [[nodiscard]] static AppImage asset(const QString &path);
    // The country flag of a flag code of the region table ("JP", "CHN").
    [[nodiscard]] static AppImage flag(const QString &code);

    [[nodiscard]] bool isNull() const;
    [[nodiscard]] const QString &name() const { return m_name; }
    // The logical size at `width`; empty when the picture does not exist, except that a desktop
    // picture whose bytes are missing or broken keeps its own proportions (drawn as nothing).
    [[nodiscard]] QSizeF sizeAt(double width) const;
    [[nodiscard]] QPixmap pixmap(double width, qreal devicePixelRatio = 1.0) const;
    // The whole decoded picture (null when it does not exist).
    [[nodiscard]] QImage image() const;
    // Draws the whole picture into `box` with its corners rounded by `radius` (nothing when the
    // picture does not exist).
    void drawRounded(QPainter &painter, const QRectF &box, double radius) const;

    // Where the built-in assets live (a resource folder; tests may point it elsewhere).
    static void setAssetRoot(const QString &root);
    [[nodiscard]] static QString assetRoot();

private:
    enum class Source { none, cache, asset };
    AppImage(Source source, QString name) : m_source(source), m_name(std::move(name)) {}
    Source m_source = Source::none;
    QString m_name;
};

} // namespace talv
