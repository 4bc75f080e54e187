#include "ui_kit/page_slide.h"

#include "base/timings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace talv {

PageSlide::PageSlide(QWidget *area)
    : QObject(area), m_area(area), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(ease());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placeAt(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
}

QEasingCurve PageSlide::ease()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

bool PageSlide::sliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PageSlide::slideTo(QWidget *page, bool fromRight, std::function<void(QWidget *)> left)
{
    finish();
    m_direction = fromRight ? 1 : -1;
    m_leaving = m_current != page ? m_current : nullptr;
    m_left = std::move(left);
    m_current = page;
    const int duration = int(timings().pageAnimation.count());
    if (m_leaving && m_area->isVisible() && duration > 0 && m_area->width() > 0) {
        placeAt(0.0);
        page->show();
        m_animation->setDuration(duration);
        m_animation->start();
        // Keys go to whatever has the focus: the application's filter sees them first. Set once
        // the key that started the slide (still travelling up to the parents) is through.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (sliding())
                    qApp->installEventFilter(this);
            },
            Qt::QueuedConnection);
    } else {
        page->show();
        finish();
    }
}

bool PageSlide::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        finish();
    return false;
}

void PageSlide::finish()
{
    qApp->removeEventFilter(this);
    m_animation->stop();
    if (QWidget *leaving = m_leaving) {
        m_leaving = nullptr;
        if (m_left)
            m_left(leaving);
    }
    m_left = nullptr;
    placeAt(1.0);
}

void PageSlide::place()
{
    placeAt(sliding() ? m_animation->currentValue().toDouble() : 1.0);
}

void PageSlide::placeAt(double progress)
{
    const QRect area(QPoint(0, 0), m_area->size());
    const int shift = int(std::lround(progress * area.width()));
    if (m_current)
        m_current->setGeometry(area.translated(m_direction * (area.width() - shift), 0));
    if (m_leaving)
        m_leaving->setGeometry(area.translated(-m_direction * shift, 0));
}

} // namespace talv
