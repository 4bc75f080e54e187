#include "ui_kit/speed_test_button.h"

#include "base/timings.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace talv {

namespace {

QEasingCurve cubic(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

SpeedTestButton::SpeedTestButton(std::function<void()> onTap, double scale, const Options &options,
                                 QWidget *parent, std::chrono::milliseconds Timings::*pulse)
    : PillButton(QStringLiteral("测速"),
                 AppImage::asset(QStringLiteral("images/tv/tv_proxy_lighting_icon.png")),
                 std::move(onTap), options, parent),
      m_pulse(pulse)
{
    setObjectName(QStringLiteral("SpeedTestButton"));
    m_grow = new QVariantAnimation(this);
    m_grow->setStartValue(1.0);
    m_grow->setEndValue(scale);
    m_grow->setEasingCurve(cubic({0, 0}, {0.58, 1})); // ease out while growing
    m_shrink = new QVariantAnimation(this);
    m_shrink->setStartValue(scale);
    m_shrink->setEndValue(1.0);
    m_shrink->setEasingCurve(cubic({0.42, 0}, {1, 1})); // ease in while shrinking
    for (QVariantAnimation *step : {m_grow, m_shrink}) {
        connect(step, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setIconTransform(0, value.toDouble()); });
    }
    connect(m_grow, &QVariantAnimation::finished, m_shrink, [this] { m_shrink->start(); });
    connect(m_shrink, &QVariantAnimation::finished, this, [this] { runTap(); });
}

bool SpeedTestButton::pulsing() const
{
    return m_grow->state() == QAbstractAnimation::Running ||
           m_shrink->state() == QAbstractAnimation::Running;
}

void SpeedTestButton::onPressed()
{
    if (pulsing())
        return;
    const int each = int((timings().*m_pulse).count());
    m_grow->setDuration(each);
    m_shrink->setDuration(each);
    m_grow->start();
}

} // namespace talv
