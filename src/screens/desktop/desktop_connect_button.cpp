#include "screens/desktop/desktop_connect_button.h"
#include "ui_kit/log_category.h"

#include "base/timings.h"
#include "control/account_flows.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <numbers>

namespace talv {

// Design units of the button.
struct DesktopConnectButton::Sizes
{
    static constexpr double box = 160;
    static constexpr double ring = 152;
    static constexpr double disc = 130;
    static constexpr double icon = 48;
    static constexpr double iconGap = 6;
    static constexpr double text = 18;
    static constexpr int textWeight = 700;
};

namespace {

void drawCentred(QPainter &p, const QString &name, double width, const QPointF &centre, double s,
                 double degrees = 0)
{
    const AppImage image = AppImage::cached(name);
    const QSizeF size = image.sizeAt(width * s);
    if (size.isEmpty())
        return;
    p.save();
    p.translate(centre);
    if (degrees != 0)
        p.rotate(degrees);
    p.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                 image.pixmap(width * s, p.device()->devicePixelRatioF()), QRectF());
    p.restore();
}

} // namespace

DesktopConnectButton::DesktopConnectButton(std::function<void()> onStart,
                                           std::function<void()> onStop, QWidget *parent)
    : QWidget(parent), m_onStart(std::move(onStart)), m_onStop(std::move(onStop)),
      m_ring(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("connectButton"));
    setCursor(Qt::PointingHandCursor);
    m_ring->setDuration(int(timings().ringTurn.count()));
    m_ring->setEasingCurve(QEasingCurve::Linear);
    m_ring->setLoopCount(-1);
    connect(m_ring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ringAngle = value.toDouble();
        update();
    });
}

QString DesktopConnectButton::label() const
{
    switch (m_status) {
    case SDConnectStatus::connecting:
        return QStringLiteral("连接中...");
    case SDConnectStatus::connected:
        return QStringLiteral("断开连接");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("一键加速");
}

void DesktopConnectButton::toggle()
{
    // The plan check comes first on every press, also on one that would switch off. A plan that
    // could not be loaded is asked for again first; presses meanwhile change nothing.
    if (m_planPending)
        return;
    if (!AccountState::instance().planActive() && AccountState::instance().planLoadFailed()) {
        m_planPending = true;
        QPointer<DesktopConnectButton> self(this);
        retryFailedPlanLoad(ApiClient::instance(), [self](bool known) {
            if (!self)
                return;
            self->m_planPending = false;
            if (known)
                self->toggle();
        });
        return;
    }
    if (!AccountState::instance().planActive()) {
        const Result<> opened = openServiceWebsite();
        if (!opened.ok())
            qCWarning(uiLog).noquote() << "[Home]" << opened.error().message;
        return;
    }
    m_started = !m_started;
    qCDebug(uiLog).noquote() << QStringLiteral("当前一键加速按钮的状态：") +
                                    (m_started ? QStringLiteral("true") : QStringLiteral("false"));
    if (!m_started) {
        setRotating(false);
        m_status = SDConnectStatus::wait;
        update();
        if (m_onStop)
            m_onStop();
        return;
    }
    m_status = SDConnectStatus::connecting;
    setRotating(true);
    update();
    if (m_onStart)
        m_onStart();
}

void DesktopConnectButton::setStatus(SDConnectStatus status)
{
    m_status = status;
    if (status == SDConnectStatus::wait)
        m_started = false;
    else
        m_started = true;
    setRotating(status == SDConnectStatus::connecting);
    update();
}

void DesktopConnectButton::setRotating(bool rotating)
{
    if (rotating == m_rotating)
        return;
    m_rotating = rotating;
    if (!rotating) {
        // The ring keeps the angle it stopped at; the next rotation starts from there.
        m_ring->stop();
        return;
    }
    m_ring->setStartValue(m_ringAngle);
    m_ring->setEndValue(m_ringAngle + 2 * std::numbers::pi);
    m_ring->start();
}

QSize DesktopConnectButton::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::box), s.px(Sizes::box)};
}

void DesktopConnectButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = DesignScale::of(this).factor();
    const QPointF centre = QRectF(rect()).center();
    const bool wait = m_status == SDConnectStatus::wait;

    drawCentred(p, QStringLiteral("pc_home_circle_gray_wai.png"), Sizes::ring, centre, s);
    if (m_status == SDConnectStatus::connecting)
        drawCentred(p, QStringLiteral("pc_home_circle_ban_green.png"), Sizes::ring, centre, s,
                    m_ringAngle * 180 / std::numbers::pi);
    else if (m_status == SDConnectStatus::connected)
        drawCentred(p, QStringLiteral("pc_home_circle_quan_green.png"), Sizes::ring, centre, s);
    drawCentred(p,
                wait ? QStringLiteral("pc_home_circle_gray_nei.png")
                     : QStringLiteral("pc_home_circle_green_nei.png"),
                Sizes::disc, centre, s);

    // The content column: icon, gap, label, centred as a whole.
    const QString iconName = m_status == SDConnectStatus::connected
                                 ? QStringLiteral("pc_home_circle_duigou.png")
                                 : QStringLiteral("pc_home_circle_huojian.png");
    const QSizeF iconSize = AppImage::cached(iconName).sizeAt(Sizes::icon * s);
    appTextStyle({.color = Qt::white, .fontSize = Sizes::text * s, .fontWeight = Sizes::textWeight})
        .applyTo(p);
    const QFontMetricsF metrics(p.font());
    const double textHeight = metrics.height();
    const double total = iconSize.height() + Sizes::iconGap * s + textHeight;
    const double top = centre.y() - total / 2;
    drawCentred(p, iconName, Sizes::icon, QPointF(centre.x(), top + iconSize.height() / 2), s);
    const QRectF textBox(0, top + iconSize.height() + Sizes::iconGap * s, width(), textHeight);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, label());
}

void DesktopConnectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

} // namespace talv
