#include "screens/desktop/desktop_text.h"

#include "ui_kit/design_scale.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace talv {

DesktopText::DesktopText(const QString &text, const AppTextStyle &designStyle, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(designStyle)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DesktopText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void DesktopText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void DesktopText::setStyle(const AppTextStyle &designStyle)
{
    m_style = designStyle;
    updateGeometry();
    update();
}

QFont DesktopText::scaledFont() const
{
    AppTextStyle scaled = m_style;
    if (scaled.fontSize)
        scaled.fontSize = DesignScale::of(this)(*scaled.fontSize);
    return scaled.font(font());
}

QSize DesktopText::sizeHint() const
{
    const QFontMetricsF metrics(scaledFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
                 int(std::ceil(metrics.height())));
}

QSize DesktopText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void DesktopText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = scaledFont();
    painter.setFont(font);
    painter.setPen(m_style.colorOr(palette().color(QPalette::WindowText)));
    const QString shown = QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), int(m_alignment), shown);
}

} // namespace talv
