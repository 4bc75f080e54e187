#include "ui_kit/verify_code_button.h"

#include "base/timings.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/countdown_trigger.h"
#include "ui_kit/design_scale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace talv {

VerifyCodeButton::VerifyCodeButton(VerifyUIStyle style, CountdownTrigger *trigger,
                                   std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_style(style), m_onTap(std::move(onTap)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("VerifyCodeButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_timer, &QTimer::timeout, this, &VerifyCodeButton::tick);
    if (trigger)
        connect(trigger, &CountdownTrigger::notified, this, &VerifyCodeButton::startCountdown);
}

QString VerifyCodeButton::label() const
{
    switch (m_status) {
    case VerifyCodeStatus::normal:
        return QStringLiteral("发送验证码");
    case VerifyCodeStatus::sending:
        return QString::number(m_seconds) + QStringLiteral("s后可重发");
    case VerifyCodeStatus::again:
        break;
    }
    return QStringLiteral("重新发送");
}

bool VerifyCodeButton::counting() const
{
    return m_timer->isActive();
}

void VerifyCodeButton::startCountdown()
{
    if (m_status == VerifyCodeStatus::sending)
        return;
    m_status = VerifyCodeStatus::sending;
    m_seconds = countdownSeconds;
    m_timer->start(timings().verifyCodeTick);
    update();
    emit labelChanged(label());
}

void VerifyCodeButton::tick()
{
    --m_seconds;
    if (m_seconds < 0) {
        m_status = VerifyCodeStatus::again;
        m_seconds = countdownSeconds;
        m_timer->stop();
    }
    update();
    emit labelChanged(label());
}

QSize VerifyCodeButton::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return m_style == VerifyUIStyle::mobileStyle ? QSize(s.px(168), s.px(60))
                                                 : QSize(s.px(100), s.px(20));
}

void VerifyCodeButton::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    const bool sending = m_status == VerifyCodeStatus::sending;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor textColor;
    double fontSize = 0;
    if (m_style == VerifyUIStyle::mobileStyle) {
        painter.setPen(Qt::NoPen);
        QColor face = AppPalette::accent;
        if (sending)
            face.setAlpha(0x4C);
        painter.setBrush(face);
        const qreal radius = qMin(s(100), height() / 2.0);
        painter.drawRoundedRect(rect(), radius, radius);
        textColor = sending ? QColor(0, 0, 0, 0x4C) : QColor(Qt::black);
        fontSize = s(24);
    } else {
        textColor = sending ? QColor(0xFF, 0xFF, 0xFF, 0x4D) : QColor(Qt::white);
        fontSize = s(14);
    }
    appTextStyle({.color = textColor, .fontSize = fontSize, .fontWeight = 400}).applyTo(painter);
    painter.drawText(rect(), Qt::AlignCenter, label());
}

void VerifyCodeButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void VerifyCodeButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Every status: the page decides whether a code goes out.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

} // namespace talv
