#include "screens/tv/tv_pill.h"

#include "ui_kit/design_scale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace talv {

TvPill::TvPill(const QString &text, QSizeF designSize, double designRadius, const Look &look,
               QWidget *parent)
    : QWidget(parent), m_text(text), m_designSize(designSize), m_designRadius(designRadius),
      m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TvPill::setLook(const Look &look)
{
    m_look = look;
    update();
}

QSize TvPill::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_designSize.width()), s.px(m_designSize.height()));
}

void TvPill::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(s(m_designRadius), height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    QBrush brush(m_look.fill);
    if (m_look.fillEnd) {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, m_look.fill);
        gradient.setColorAt(1, *m_look.fillEnd);
        brush = QBrush(gradient);
    }
    painter.setOpacity(m_look.opacity);
    painter.fillPath(path, brush);
    painter.setOpacity(1.0);

    AppTextStyle text = m_look.text;
    if (text.fontSize)
        text.fontSize = s(*text.fontSize);
    painter.setFont(text.font(font()));
    painter.setPen(text.colorOr(palette().color(QPalette::WindowText)));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace talv
