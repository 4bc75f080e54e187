#include "screens/tv/tv_connect_ring.h"

#include "base/timings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/styled_text.h"

#include <QPainter>

namespace talv {

namespace {

// Sizes in television design units.
struct Sizes
{
    static constexpr double ring = 268;
    static constexpr double rocket = 80;
    static constexpr double rocketGap = 8;
    static constexpr double label = 24;
};

// One turn: 6.28318 radians, a hair short of a whole turn, as the design has it.
constexpr double turn = 6.28318;

constexpr const char *rocketName = "images/tv/tv_home_huojian.png";

} // namespace

TvConnectRing::TvConnectRing(SDConnectStatus status, QWidget *parent)
    : QWidget(parent), m_status(status),
      m_label(new StyledText(labelFor(status),
                             {.color = Qt::white, .fontSize = Sizes::label, .fontWeight = 700},
                             this))
{
    m_label->setObjectName(QStringLiteral("connectLabel"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_turn.setEasingCurve(QEasingCurve::Linear);
    m_turn.setLoopCount(-1); // each turn starts again where the turning started
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
    setTurning(status == SDConnectStatus::connecting);
}

QString TvConnectRing::ringImageFor(SDConnectStatus status)
{
    switch (status) {
    case SDConnectStatus::connecting:
        return QStringLiteral("images/tv/tv_home_circle_yellow.png");
    case SDConnectStatus::connected:
        return QStringLiteral("images/tv/tv_home_circle_green.png");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("images/tv/tv_home_circle_gray.png");
}

QString TvConnectRing::labelFor(SDConnectStatus status)
{
    switch (status) {
    case SDConnectStatus::connecting:
        return QStringLiteral("连接中...");
    case SDConnectStatus::connected:
        return QStringLiteral("断开连接");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("一键加速");
}

void TvConnectRing::setStatus(SDConnectStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_label->setText(labelFor(status));
    setTurning(status == SDConnectStatus::connecting);
    update();
}

void TvConnectRing::setTurning(bool turning)
{
    if (turning == m_rotating)
        return;
    m_rotating = turning;
    if (!m_rotating) {
        m_turn.stop(); // the ring stays where it is
        return;
    }
    // Setting the start value already moves the stopped animation's value (and so the angle):
    // the turn is taken from the angle the ring stopped at.
    const double from = m_angle;
    m_turn.stop();
    m_turn.setStartValue(from);
    m_turn.setEndValue(from + turn);
    m_turn.setDuration(int(timings().ringTurn.count()));
    m_turn.start();
}

QPixmap TvConnectRing::picture(const QString &name, double width)
{
    const qreal ratio = devicePixelRatioF();
    const QString key = name + QLatin1Char('@') + QString::number(width * ratio);
    auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const QPixmap made = AppImage::asset(name).pixmap(width, ratio);
    m_pictures.insert(key, made);
    return made;
}

QSize TvConnectRing::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::ring), s.px(Sizes::ring)};
}

void TvConnectRing::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();

    const QString ringName = ringImageFor(m_status);
    const QSizeF ringSize = AppImage::asset(ringName).sizeAt(s(Sizes::ring));
    if (!ringSize.isEmpty()) {
        painter.save();
        painter.translate(centre);
        painter.rotate(qRadiansToDegrees(m_angle));
        painter.drawPixmap(QRectF(QPointF(-ringSize.width() / 2, -ringSize.height() / 2), ringSize),
                           picture(ringName, ringSize.width()), QRectF());
        painter.restore();
    }

    // The rocket over the label, as one column centred on the ring, not turned.
    const QSizeF rocketSize =
        AppImage::asset(QString::fromLatin1(rocketName)).sizeAt(s(Sizes::rocket));
    if (!rocketSize.isEmpty()) {
        const double columnHeight =
            rocketSize.height() + s(Sizes::rocketGap) + m_label->sizeHint().height();
        const double y = centre.y() - columnHeight / 2;
        painter.drawPixmap(QRectF(QPointF(centre.x() - rocketSize.width() / 2, y), rocketSize),
                           picture(QString::fromLatin1(rocketName), rocketSize.width()), QRectF());
    }
}

void TvConnectRing::resizeEvent(QResizeEvent *)
{
    // The label's place in the column under the rocket.
    const DesignScale s = DesignScale::of(this);
    const QSizeF rocketSize =
        AppImage::asset(QString::fromLatin1(rocketName)).sizeAt(s(Sizes::rocket));
    const int labelHeight = m_label->sizeHint().height();
    const double columnHeight = rocketSize.height() + s(Sizes::rocketGap) + labelHeight;
    const double top =
        height() / 2.0 - columnHeight / 2 + rocketSize.height() + s(Sizes::rocketGap);
    m_label->setGeometry(0, int(top), width(), labelHeight);
}

} // namespace talv
