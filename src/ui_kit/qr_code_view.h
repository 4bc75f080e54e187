#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace talv {

// A QR code of a text: square black modules on a transparent ground, error-correction level L,
// the smallest version that holds the text, inside a quiet zone of 10 logical pixels (not
// scaled) on every side. The whole square is `designSide` design units.
class QrCodeView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int quietZone = 10;

    QrCodeView(const QString &text, double designSide, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    // Modules per side; 0 when the text could not be encoded (an empty text among them: the
    // encoder takes no empty input, and the square stays blank).
    [[nodiscard]] int modules() const { return m_width; }

    // The code drawn into a square image `side` pixels wide, quiet zone included.
    [[nodiscard]] static QImage render(const QString &text, int side,
                                       QColor ground = Qt::transparent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static void paintCode(QPainter &painter, const std::vector<bool> &dark, int width, QRectF area);
    void encode();

    QString m_text;
    double m_designSide;
    int m_width = 0;
    std::vector<bool> m_dark; // row by row
};

} // namespace talv
