#include "ui_kit/styled_text.h"

#include "ui_kit/design_scale.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace talv {

StyledText::StyledText(const QString &text, const AppTextStyle &designStyle, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(designStyle)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void StyledText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void StyledText::setStyle(const AppTextStyle &designStyle)
{
    m_style = designStyle;
    updateGeometry();
    update();
}

QFont StyledText::scaledFont() const
{
    AppTextStyle scaled = m_style;
    if (scaled.fontSize)
        scaled.fontSize = DesignScale::of(this)(*scaled.fontSize);
    return scaled.font(font());
}

QSize StyledText::sizeHint() const
{
    const QFontMetricsF metrics(scaledFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
                 int(std::ceil(metrics.height())));
}

QSize StyledText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void StyledText::paintEvent(QPaintEvent *)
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
