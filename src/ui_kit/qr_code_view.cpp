#include "ui_kit/qr_code_view.h"

#include "ui_kit/design_scale.h"

#include <QPainter>

#include <qrencode.h>

namespace talv {

namespace {

// The modules of `text`: dark or light, row by row; `width` modules per side (0 on failure).
std::vector<bool> encodeText(const QString &text, int &width)
{
    width = 0;
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L);
    if (!code)
        return {};
    width = code->width;
    std::vector<bool> dark(std::size_t(width) * std::size_t(width));
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return dark;
}

} // namespace

QrCodeView::QrCodeView(const QString &text, double designSide, QWidget *parent)
    : QWidget(parent), m_text(text), m_designSide(designSide)
{
    setObjectName(QStringLiteral("QrCodeView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ground is the parent's, or a background the owner fills: a see-through window
    // attribute on this child would turn a filled ground black, the colour of the modules.
    encode();
}

void QrCodeView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    encode();
    update();
}

void QrCodeView::encode()
{
    m_dark = encodeText(m_text, m_width);
}

QSize QrCodeView::sizeHint() const
{
    const int side = DesignScale::of(this).px(m_designSide);
    return {side, side};
}

void QrCodeView::paintCode(QPainter &painter, const std::vector<bool> &dark, int width, QRectF area)
{
    if (width == 0)
        return;
    const QRectF inner = area.adjusted(quietZone, quietZone, -quietZone, -quietZone);
    const double module = inner.width() / width;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark[std::size_t(y) * std::size_t(width) + std::size_t(x)])
                continue;
            // Edges on whole pixels, so neighbouring modules meet without seams.
            const double left = std::round(inner.left() + x * module);
            const double top = std::round(inner.top() + y * module);
            const double right = std::round(inner.left() + (x + 1) * module);
            const double bottom = std::round(inner.top() + (y + 1) * module);
            painter.drawRect(QRectF(left, top, right - left, bottom - top));
        }
    }
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double side = qMin(width(), height());
    paintCode(painter, m_dark, m_width,
              QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

QImage QrCodeView::render(const QString &text, int side, QColor ground)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    int width = 0;
    const std::vector<bool> dark = encodeText(text, width);
    QPainter painter(&image);
    paintCode(painter, dark, width, QRectF(0, 0, side, side));
    return image;
}

} // namespace talv
