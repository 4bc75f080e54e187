#pragma once

#include "ui_kit/app_image.h"

#include <QWidget>

namespace talv {

// A picture drawn at a width of design units, its height following its own proportions, centred
// in the widget. A picture that does not exist takes no room (a desktop picture that could not be
// deciphered keeps its box) and draws nothing, unless the view has a fallback glyph: then the
// glyph is drawn in the box (a square of that width when the picture has none), so a control that
// is a picture stays visible and can be pressed.
class ImageView final : public QWidget
{
    Q_OBJECT
public:
    enum class Fallback {
        none,
        close,    // a cross
        minimise, // a bar
        switcher, // a square with two corner marks (a view switch)
    };

    ImageView(const AppImage &image, double designWidth, QWidget *parent = nullptr);

    void setFallback(Fallback fallback);
    [[nodiscard]] Fallback fallback() const { return m_fallback; }
    // The picture cannot be drawn and the glyph is drawn in its place.
    [[nodiscard]] bool showsFallback() const;

    void setImage(const AppImage &image);
    [[nodiscard]] const AppImage &image() const { return m_image; }
    // Turns the picture about its centre (degrees, clockwise) and scales it (1 = its size).
    void setTransform(double degrees, double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppImage m_image;
    double m_designWidth;
    double m_degrees = 0;
    double m_scale = 1;
    Fallback m_fallback = Fallback::none;
};

// A deciphered desktop picture by file name at a width of design units.
[[nodiscard]] ImageView *cachedImage(const QString &name, double designWidth,
                                     QWidget *parent = nullptr);

} // namespace talv
