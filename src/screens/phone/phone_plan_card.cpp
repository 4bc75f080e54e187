/*
 * Shows the account's plan from one optional PlanFigures, painted by hand around a single button.
 * The figures do not come back through load() itself: a load that succeeds reaches the card
 * through AccountState's planLoaded signal, which leads to setPlan() to store them, relabel the
 * button and repaint. The text getters and barShare() give defaults while no plan is known, so
 * paintEvent() needs no check for it.
 */
#include "screens/phone/phone_plan_card.h"

#include "base/timings.h"
#include "control/account_flows.h"
#include "screens/phone/phone_yellow_button.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/plan_summary.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/log_category.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace talv {

// Each row's top builds on the one above: boxTop is 32 + 54 + 32 = 118, usageTop 118 + 80 + 32 =
// 230, barTop 230 + 40 + 24 = 294 and expiryTop 294 + 16 + 16 = 326. The expiry row then ends at
// 366, one inset of 32 short of the designHeight of 398; a taller row needs that constant raised
// as well.
struct PhonePlanCard::Sizes
{
    static constexpr double radius = 32;
    static constexpr double inset = 32;
    static constexpr double title = 30;
    static constexpr double shopWidth = 136;
    static constexpr double shopHeight = 54;
    static constexpr double boxTop = inset + shopHeight + 32;
    static constexpr double boxWidth = 622;
    static constexpr double boxHeight = 80;
    static constexpr double boxRadius = 16;
    static constexpr double boxInset = 24;
    static constexpr double icon = 32;
    static constexpr double iconGap = 12;
    static constexpr double text = 26;
    static constexpr double rowHeight = 40;
    static constexpr double usageTop = boxTop + boxHeight + 32;
    static constexpr double barTop = usageTop + rowHeight + 24;
    static constexpr double barHeight = 16;
    static constexpr double barRadius = 20;
    static constexpr double expiryTop = barTop + barHeight + 16;
};

namespace {

const QColor planText(0x1A, 0x1A, 0x1A);
const QColor planGrey(0x99, 0x99, 0x99);
const QColor planBox(0xF6, 0xF7, 0xF9);
const QColor planTrack(0xF0, 0xF0, 0xF0);
const QColor planFill(0x02, 0xCE, 0x8D);

} // namespace

PhonePlanCard::PhonePlanCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhonePlanCard"));
    // shopLabel() reads m_plan, still empty here, so the button starts as "立即续费".
    m_shop = new PhoneYellowButton(
        shopLabel(), [this] { openShop(); }, this);
    // Every plan load that succeeds shows here, the main page's and a press's as well.
    connect(&AccountState::instance(), &AccountState::planLoaded, this,
            [this](const PlanSummary &summary) { setPlan(PlanFigures::of(summary)); });
    // At once, then every hour while the card lives.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(timings().planRefreshInterval);
    connect(m_refresh, &QTimer::timeout, this, [this] { load(); });
    m_refresh->start();
    load();
}

PhonePlanCard::~PhonePlanCard() = default;

// The callback has nothing to do, since a plan that arrives is shown through the planLoaded
// connection.
void PhonePlanCard::load()
{
    // A failed load leaves the card as it was; the API client has said why.
    PlanSummary::load(ApiClient::instance(), this, [](const Result<PlanSummary> &) {});
}

// The button is a widget of its own, so the card's update() does not change its label; it is set
// again because hasPlan() may have changed.
void PhonePlanCard::setPlan(const PlanFigures &plan)
{
    m_plan = plan;
    m_shop->setLabel(shopLabel());
    update();
}

QString PhonePlanCard::planName() const
{
    return m_plan ? m_plan->packageName : QString();
}

// Only a loaded plan for which hasPlan() is false gives "立即购买"; a plan not yet known counts as one
// to renew.
QString PhonePlanCard::shopLabel() const
{
    return m_plan && !m_plan->hasPlan() ? QStringLiteral("立即购买") : QStringLiteral("立即续费");
}

QString PhonePlanCard::trafficText() const
{
    return m_plan ? m_plan->trafficText()
                  : PlanFigures::trafficText(QStringLiteral("0.0"), QStringLiteral("0.0"));
}

QString PhonePlanCard::expiryText() const
{
    return m_plan ? m_plan->expireDay : QString();
}

double PhonePlanCard::barShare() const
{
    // Nothing known yet reads as nothing used, never as a plan used up.
    return std::clamp(m_plan ? m_plan->percent : 0.0, 0.02, 1.0);
}

QSize PhonePlanCard::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(686), s.px(designHeight)};
}

void PhonePlanCard::resizeEvent(QResizeEvent *)
{
    const DesignScale s = DesignScale::of(this);
    const QSize button = m_shop->sizeHint();
    m_shop->setGeometry(
        QRect(QPoint(width() - s.px(Sizes::inset) - button.width(), s.px(Sizes::inset)), button));
}

void PhonePlanCard::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), s(Sizes::radius), s(Sizes::radius));
    const double left = s(Sizes::inset);
    const double right = width() - s(Sizes::inset);

    // Title and shop button.
    const QRectF shop = m_shop->geometry();
    appTextStyle({.color = planText, .fontSize = s(Sizes::title), .fontWeight = 700}).applyTo(p);
    p.drawText(QRectF(left, shop.top(), shop.left() - left, shop.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("套餐信息"));

    // The plan's name in a light box.
    const QRectF box(left, s(Sizes::boxTop), std::min(s(Sizes::boxWidth), right - left),
                     s(Sizes::boxHeight));
    // The title's text style has set a pen; without clearing it the box would be drawn with an
    // outline.
    p.setPen(Qt::NoPen);
    p.setBrush(planBox);
    p.drawRoundedRect(box, s(Sizes::boxRadius), s(Sizes::boxRadius));
    const AppImage icon = AppImage::asset(QStringLiteral("images/home/home_taocan.png"));
    const QSizeF iconSize = icon.sizeAt(s(Sizes::icon));
    double x = box.left() + s(Sizes::boxInset);
    if (!iconSize.isEmpty())
        p.drawPixmap(QRectF(QPointF(x, box.center().y() - iconSize.height() / 2), iconSize),
                     icon.pixmap(s(Sizes::icon), devicePixelRatioF()), QRectF());
    x += s(Sizes::icon + Sizes::iconGap);
    // The text area starts 24 + 32 + 12 = 68 design units into the box and ends 24 before its
    // right edge; label and plan name share it, aligned to opposite sides.
    const QRectF boxText = box.adjusted(x - box.left(), 0, -s(Sizes::boxInset), 0);
    appTextStyle({.color = planGrey, .fontSize = s(Sizes::text)}).applyTo(p);
    p.drawText(boxText, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("当前套餐"));
    appTextStyle({.color = planText, .fontSize = s(Sizes::text), .fontWeight = 500}).applyTo(p);
    p.drawText(boxText, Qt::AlignRight | Qt::AlignVCenter, planName());

    // Traffic used of the total, and the bar.
    const QRectF usage(left, s(Sizes::usageTop), right - left, s(Sizes::rowHeight));
    appTextStyle({.color = planGrey, .fontSize = s(Sizes::text)}).applyTo(p);
    p.drawText(usage, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("流量使用"));
    appTextStyle({.color = planText, .fontSize = s(Sizes::text), .fontWeight = 700}).applyTo(p);
    p.drawText(usage, Qt::AlignRight | Qt::AlignVCenter, trafficText());
    const QRectF track(left, s(Sizes::barTop), right - left, s(Sizes::barHeight));
    // Capped at half the bar's height: barRadius is 20 but the bar is 16 high, so 8 is used and
    // the ends are half circles.
    const double radius = std::min(s(Sizes::barRadius), track.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(planTrack);
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(planFill);
    // At the design width the track is 686 - 64 = 622 units, so a share of 0.5 fills 311 and the
    // minimum of 0.02 about 12.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * barShare(), track.height())),
                      radius, radius);

    // Expiry.
    const QRectF expiry(left, s(Sizes::expiryTop), right - left, s(Sizes::rowHeight));
    appTextStyle({.color = planGrey, .fontSize = s(Sizes::text)}).applyTo(p);
    p.drawText(expiry, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("到期时间"));
    p.drawText(expiry, Qt::AlignRight | Qt::AlignVCenter, expiryText());
}

// A failure goes to the debug log only; the card does not try again.
void PhonePlanCard::openShop()
{
    // Whatever the label, the shop's product page; a browser that cannot be asked says nothing.
    if (const Result<> opened = openShopPage(); !opened.ok())
        qCDebug(uiLog).noquote() << opened.error().message;
}

} // namespace talv
