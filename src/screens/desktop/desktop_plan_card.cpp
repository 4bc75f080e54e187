#include "screens/desktop/desktop_plan_card.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/log_category.h"

#include "control/account_flows.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QDebug>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talv {

// Design units of the card.
struct DesktopPlanCard::Sizes
{
    static constexpr double width = 850;
    static constexpr double height = 156;
    static constexpr double radius = 16;
    static constexpr double inset = 24;
    static constexpr double title = 20;
    static constexpr double shopWidth = 88;
    static constexpr double shopHeight = 32;
    static constexpr double shopText = 14;
    static constexpr double rowGap = 20;
    static constexpr double planRow = 25;
    static constexpr double vipIcon = 20;
    static constexpr double iconGap = 8;
    static constexpr double partGap = 12;
    static constexpr double text = 16;
    static constexpr double barWidth = 655;
    static constexpr double barHeight = 10;
    static constexpr double barRadius = 19;
    static constexpr double barGap = 20;
};

namespace {

double drawImage(QPainter &p, const QString &name, double width, double x, double centreY, double s)
{
    const AppImage image = AppImage::cached(name);
    const QSizeF size = image.sizeAt(s * width);
    if (!size.isEmpty())
        p.drawPixmap(QRectF(QPointF(x, centreY - size.height() / 2), size),
                     image.pixmap(s * width, p.device()->devicePixelRatioF()), QRectF());
    return s * width;
}

} // namespace

DesktopPlanCard::DesktopPlanCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("planCard"));
}

void DesktopPlanCard::setPlan(const Plan &plan)
{
    m_plan = plan;
    update();
}

QString DesktopPlanCard::shopLabel() const
{
    return m_plan.hasPlan() ? QStringLiteral("立即续费") : QStringLiteral("立即购买");
}

QRect DesktopPlanCard::shopButtonRect() const
{
    const DesignScale s = DesignScale::of(this);
    return QRectF(width() - s(Sizes::inset) - s(Sizes::shopWidth), s(Sizes::inset),
                  s(Sizes::shopWidth), s(Sizes::shopHeight))
        .toRect();
}

QSize DesktopPlanCard::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::width), s.px(Sizes::height)};
}

void DesktopPlanCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const double f = s.factor();
    p.setPen(Qt::NoPen);
    p.setBrush(AppPalette::cardFill);
    p.drawRoundedRect(QRectF(rect()), s(Sizes::radius), s(Sizes::radius));

    const double left = s(Sizes::inset);
    const double top = s(Sizes::inset);
    // Title row: the title and the shop button on the same line.
    const QRectF shop = shopButtonRect();
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::title), .fontWeight = 700}).applyTo(p);
    p.drawText(QRectF(left, top, shop.left() - left, shop.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("套餐信息"));
    QLinearGradient gold(shop.topLeft(), shop.topRight());
    gold.setColorAt(0, AppPalette::goldStart);
    gold.setColorAt(1, AppPalette::goldEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(shop, shop.height() / 2, shop.height() / 2);
    appTextStyle({.color = Qt::black, .fontSize = s(Sizes::shopText), .fontWeight = 400})
        .applyTo(p);
    p.drawText(shop, Qt::AlignCenter, shopLabel());

    // Plan row.
    const double rowTop = top + shop.height() + s(Sizes::rowGap);
    const double rowCentre = rowTop + s(Sizes::planRow) / 2;
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = 400}).applyTo(p);
    const QFontMetricsF metrics(p.font());
    double x = left;
    x += drawImage(p, QStringLiteral("pc_home_vip_icon.png"), Sizes::vipIcon, x, rowCentre, f);
    x += s(Sizes::iconGap);
    const QRectF rowBox(0, rowTop, 0, s(Sizes::planRow));
    p.drawText(QRectF(x, rowTop, width(), rowBox.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_plan.packageName);
    x += metrics.horizontalAdvance(m_plan.packageName) + s(Sizes::partGap);
    x += drawImage(p, QStringLiteral("pc_home_vip_line_icon.png"), Sizes::vipIcon, x, rowCentre, f);
    x += s(Sizes::partGap);
    p.drawText(QRectF(x, rowTop, width(), rowBox.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_plan.expireDay + QStringLiteral(" 到期"));

    // Usage row: the bar and the traffic text.
    const double barTop = rowTop + s(Sizes::planRow) + s(Sizes::rowGap);
    const QString traffic = m_plan.trafficText();
    const double textWidth = metrics.horizontalAdvance(traffic);
    // The bar gives way when the traffic text would not fit beside it in the card.
    const double barWidth =
        std::min(s(Sizes::barWidth), width() - 2 * left - s(Sizes::barGap) - textWidth);
    const double lineHeight = std::max(metrics.height(), s(Sizes::barHeight));
    const QRectF bar(left, barTop + (lineHeight - s(Sizes::barHeight)) / 2, barWidth,
                     s(Sizes::barHeight));
    QPainterPath track;
    track.addRoundedRect(
        bar, s(Sizes::barRadius) > bar.height() / 2 ? bar.height() / 2 : s(Sizes::barRadius),
        bar.height() / 2);
    p.save();
    p.setClipPath(track);
    p.fillRect(bar, QColor(255, 255, 255, 26));
    const double share = std::clamp(m_plan.percent, 0.0, 1.0);
    if (share > 0) {
        const QRectF filled(bar.left(), bar.top(), bar.width() * share, bar.height());
        QLinearGradient green(filled.topLeft(), filled.topRight());
        green.setColorAt(0, QColor(0x30, 0xD1, 0x58));
        green.setColorAt(1, QColor(0x13, 0xC2, 0xC2));
        p.setBrush(green);
        p.drawRoundedRect(filled, bar.height() / 2, bar.height() / 2);
    }
    p.restore();
    p.setPen(QColor(255, 255, 255, 128));
    p.drawText(QRectF(bar.right() + s(Sizes::barGap), barTop, textWidth + 2, lineHeight),
               Qt::AlignLeft | Qt::AlignVCenter, traffic);
}

void DesktopPlanCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton ||
        !shopButtonRect().contains(event->position().toPoint()))
        return;
    const Result<> opened = openShopPage();
    if (!opened.ok())
        qCWarning(uiLog).noquote() << "[Home]" << opened.error().message;
}

} // namespace talv
