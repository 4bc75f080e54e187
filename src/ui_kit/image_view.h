#pragma once

#include "ui_kit/app_image.h"

#include <QWidget>

namespace talv {

// A picture drawn at a width of design units, its height following its own proportions, centred
// in the widget. A picture that does not exist takes no room and draws nothing.
class ImageView final : public QWidget
{
    Q_OBJECT
public:
    ImageView(const AppImage &image, double designWidth, QWidget *parent = nullptr);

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
};

// A deciphered desktop picture by file name at a width of design units.
[[nodiscard]] ImageView *cachedImage(const QString &name, double designWidth,
                                     QWidget *parent = nullptr);

} // namespace talv
