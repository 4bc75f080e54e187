#include "ui_kit/progress_bar.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace talv {

namespace {

constexpr int frameMs = 30;
constexpr double pieceShare = 0.3; // the travelling piece's share of the bar
constexpr double stepPerFrame = 0.02;

} // namespace

ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(frameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = std::fmod(m_phase + stepPerFrame, 1.0);
        update();
    });
}

void ProgressBar::setValue(double value)
{
    if (std::isnan(value))
        value = 0.0;
    if (value == m_value)
        return;
    m_value = value;
    updateTimer();
    update();
}

void ProgressBar::setColors(const QColor &track, const QColor &fill)
{
    m_track = track;
    m_fill = fill;
    update();
}

void ProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void ProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void ProgressBar::updateTimer()
{
    if (indeterminate() && isVisible())
        m_timer->start();
    else
        m_timer->stop();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = rect();
    const qreal radius = box.height() / 2.0;
    painter.setBrush(m_track);
    painter.drawRoundedRect(box, radius, radius);

    QRectF filled = box;
    if (indeterminate()) {
        // The piece enters at the left and leaves at the right, clipped to the track.
        const double width = box.width() * pieceShare;
        const double left = box.left() - width + m_phase * (box.width() + width);
        filled = QRectF(left, box.top(), width, box.height()).intersected(box);
    } else {
        filled.setWidth(box.width() * std::clamp(m_value, 0.0, 1.0));
    }
    if (filled.width() <= 0.0)
        return;
    painter.setBrush(m_fill);
    painter.drawRoundedRect(filled, std::min(radius, filled.width() / 2.0), radius);
}

} // namespace talv
