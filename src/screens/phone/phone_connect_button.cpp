#include "screens/phone/phone_connect_button.h"

#include "base/timings.h"
#include "control/connection_session.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace talv {

struct PhoneConnectButton::Sizes
{
    static constexpr double face = 480;
    static constexpr double radius = 165;
    static constexpr double pulse = 1.1; // the largest scale of the pulse
    static constexpr double label = 40;
};

PhoneConnectButton::PhoneConnectButton(QWidget *parent)
    : QWidget(parent), m_session(ConnectionSession::inUse())
{
    setObjectName(QStringLiteral("PhoneConnectButton"));
    setCursor(Qt::PointingHandCursor);
    // 1.0 to 1.1 and back, one second each way, for as long as it runs.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(int(2 * timings().ringTurn.count()));
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, Sizes::pulse);
    m_pulse->setEndValue(1.0);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
    });
    if (m_session) {
        // No step of the phone form's own around a start or a stop.
        m_session->setFormSteps({});
        // A button made afresh shows the connection as it is.
        m_session->follow(this, [this](SDConnectStatus status) { showStatus(status); });
    }
}

PhoneConnectButton::~PhoneConnectButton() = default;

QString PhoneConnectButton::label() const
{
    switch (m_status) {
    case SDConnectStatus::connected:
        return QStringLiteral("断开连接");
    case SDConnectStatus::connecting:
        return QStringLiteral("连接中...");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("一键加速");
}

bool PhoneConnectButton::pulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void PhoneConnectButton::showStatus(SDConnectStatus status)
{
    m_status = status;
    // The pulse runs while a connection is on and stops where it is when it ends.
    if (status == SDConnectStatus::wait)
        m_pulse->stop();
    else if (!pulsing())
        m_pulse->start();
    update();
}

QSize PhoneConnectButton::sizeHint() const
{
    // Room for the face at the top of its pulse.
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::face * Sizes::pulse), s.px(Sizes::face * Sizes::pulse)};
}

QRect PhoneConnectButton::faceRect() const
{
    const DesignScale s = DesignScale::of(this);
    const double face = s(Sizes::face);
    return QRectF((width() - face) / 2, (height() - face) / 2, face, face).toRect();
}

void PhoneConnectButton::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole face scaled about its centre.
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    const QRectF face = faceRect();
    QPainterPath corners;
    corners.addRoundedRect(face, s(Sizes::radius), s(Sizes::radius));
    p.setClipPath(corners);
    const AppImage circle =
        AppImage::asset(m_status == SDConnectStatus::connecting
                            ? QStringLiteral("images/home/home_connect_circle_green.png")
                            : QStringLiteral("images/home/home_connect_circle.png"));
    const QSizeF size = circle.sizeAt(face.width());
    if (!size.isEmpty())
        p.drawPixmap(QRectF(face.center() - QPointF(size.width(), size.height()) / 2, size),
                     circle.pixmap(face.width(), devicePixelRatioF() * Sizes::pulse), QRectF());
    appTextStyle(
        {.color = QColor(0x1E, 0x24, 0x33), .fontSize = s(Sizes::label), .fontWeight = 700})
        .applyTo(p);
    p.drawText(face, Qt::AlignCenter, label());
}

void PhoneConnectButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed =
        event->button() == Qt::LeftButton && faceRect().contains(event->position().toPoint());
}

void PhoneConnectButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressed;
    m_pressed = false;
    if (event->button() != Qt::LeftButton || !pressed ||
        !faceRect().contains(event->position().toPoint()))
        return;
    // The press goes by the connection as it is, not by the presses counted here.
    if (m_session)
        m_session->press();
}

} // namespace talv
