/*
 * Keeps the node, the latency and the speeds as separate state and paints them by hand around one
 * button. A setter only stores its value and asks for a repaint, so paintEvent() reads whatever is
 * current by then. resizeEvent() places the button, and paintEvent() takes the button's geometry
 * as the right limit of the node's name. The text getters and the painter split speeds through the
 * same speedParts(), so both give the same figures.
 */
#include "screens/phone/phone_node_speed_card.h"

#include "nodes/region_table.h"
#include "screens/phone/phone_yellow_button.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace talv {

// The vertical positions build on one another, so a change to inset or rowHeight moves everything
// below: columnsTop is 32 + 56 + 32 = 120 and figureTop is 120 + 32 + 16 = 168. The header's
// designHeight is a separate number and does not follow.
struct PhoneNodeSpeedCard::Sizes
{
    static constexpr double radius = 32;
    static constexpr double inset = 32;
    static constexpr double rowHeight = 56;
    static constexpr double flagWidth = 72;
    static constexpr double flagHeight = 56;
    static constexpr double flagRadius = 6;
    static constexpr double flagGap = 16;
    static constexpr double name = 30;
    static constexpr double columnsTop = inset + rowHeight + 32;
    static constexpr double icon = 32;
    static constexpr double iconGap = 8;
    static constexpr double label = 24;
    static constexpr double figureTop = columnsTop + icon + 16;
    static constexpr double number = 44;
    static constexpr double unit = 24;
};

namespace {

const QColor cardText(0x1A, 0x1A, 0x1A);
const QColor cardGrey(0x99, 0x99, 0x99);

} // namespace

PhoneNodeSpeedCard::PhoneNodeSpeedCard(std::function<void()> onSwitchNode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PhoneNodeSpeedCard"));
    m_switch = new PhoneYellowButton(QStringLiteral("切换节点"), std::move(onSwitchNode), this);
}

void PhoneNodeSpeedCard::setNode(const std::optional<Proxy> &node)
{
    m_node = node;
    update();
}

void PhoneNodeSpeedCard::setLatency(const LatencyLook &latency)
{
    m_latency = latency;
    update();
}

// Figures equal to the ones shown cost no repaint; the other two setters repaint on every call.
void PhoneNodeSpeedCard::setSpeeds(const SpeedFigures &speeds)
{
    if (speeds == m_speeds)
        return;
    m_speeds = speeds;
    update();
}

QString PhoneNodeSpeedCard::nodeText() const
{
    return m_node ? m_node->name : QStringLiteral("默认");
}

// The flag is looked up by the node's name; without a node the code is empty and the painter draws
// no flag.
QString PhoneNodeSpeedCard::flagCode() const
{
    return m_node ? RegionTable::flagOf(m_node->name) : QString();
}

std::pair<QString, QString> PhoneNodeSpeedCard::speedParts(const QString &value,
                                                           const QString &unit)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return {ok ? QString::number(static_cast<long long>(number)) : value, unit.toLower()};
}

QString PhoneNodeSpeedCard::uploadText() const
{
    const auto [number, unit] = speedParts(m_speeds.uploadSpeed, m_speeds.uploadUnit);
    return number + unit;
}

QString PhoneNodeSpeedCard::downloadText() const
{
    const auto [number, unit] = speedParts(m_speeds.downloadSpeed, m_speeds.downloadUnit);
    return number + unit;
}

QSize PhoneNodeSpeedCard::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(686), s.px(designHeight)};
}

void PhoneNodeSpeedCard::resizeEvent(QResizeEvent *)
{
    // "切换节点" at the right of the first row.
    const DesignScale s = DesignScale::of(this);
    const QSize button = m_switch->sizeHint();
    // The right edge stays one inset from the card's edge, at 686 - 32 = 654 in a card of the
    // design width; half the height difference centres the button in the first row.
    m_switch->setGeometry(
        QRect(QPoint(width() - s.px(Sizes::inset) - button.width(),
                     s.px(Sizes::inset) + (s.px(Sizes::rowHeight) - button.height()) / 2),
              button));
}

void PhoneNodeSpeedCard::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), s(Sizes::radius), s(Sizes::radius));

    // The node: its flag and name, or "默认".
    double x = s(Sizes::inset);
    const double rowTop = s(Sizes::inset);
    if (m_node) {
        const AppImage flag = AppImage::flag(flagCode());
        const QRectF box(x, rowTop + s(Sizes::rowHeight - Sizes::flagHeight) / 2,
                         s(Sizes::flagWidth), s(Sizes::flagHeight));
        // The rounded clip is for the flag alone; without the restore, the name and the columns
        // would be cut to the flag's box too.
        p.save();
        QPainterPath corners;
        corners.addRoundedRect(box, s(Sizes::flagRadius), s(Sizes::flagRadius));
        p.setClipPath(corners);
        p.drawPixmap(box, flag.pixmap(box.width(), devicePixelRatioF()), QRectF());
        p.restore();
        // With a flag the name starts at 32 + 72 + 16 = 120 design units, without one at 32.
        x += box.width() + s(Sizes::flagGap);
    }
    const QRectF button = m_switch->geometry();
    // The style goes on before the name is elided, since fontMetrics() measures with the painter's
    // current font.
    appTextStyle({.color = cardText, .fontSize = s(Sizes::name), .fontWeight = 700}).applyTo(p);
    const QRectF nameBox(x, rowTop, button.left() - s(Sizes::flagGap) - x, s(Sizes::rowHeight));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(nodeText(), Qt::ElideRight, int(nameBox.width())));

    // Three columns: icon and label, then the number and its unit on one baseline.
    const auto [upNumber, upUnit] = speedParts(m_speeds.uploadSpeed, m_speeds.uploadUnit);
    const auto [downNumber, downUnit] = speedParts(m_speeds.downloadSpeed, m_speeds.downloadUnit);
    // A latency without a unit takes the look's own colour; one with a unit is dark like the
    // speeds.
    const struct
    {
        const char *icon;
        QString label;
        QString number;
        QString unit;
        QColor color;
    } columns[] = {
        {"images/home/net_icon.png", QStringLiteral("网络延迟"), m_latency.number, m_latency.unit,
         m_latency.unit.isEmpty() ? m_latency.color : cardText},
        {"images/home/net_upload.png", QStringLiteral("上行速率"), upNumber, upUnit, cardText},
        {"images/home/net_download.png", QStringLiteral("下行速率"), downNumber, downUnit,
         cardText},
    };
    const double columnWidth = (width() - 2 * s(Sizes::inset)) / 3;
    for (int i = 0; i < 3; ++i) {
        const auto &column = columns[i];
        const double left = s(Sizes::inset) + i * columnWidth;
        const AppImage icon = AppImage::asset(QString::fromLatin1(column.icon));
        appTextStyle({.color = cardGrey, .fontSize = s(Sizes::label)}).applyTo(p);
        const double labelWidth = p.fontMetrics().horizontalAdvance(column.label);
        const double headWidth = s(Sizes::icon + Sizes::iconGap) + labelWidth;
        double hx = left + (columnWidth - headWidth) / 2;
        const QSizeF iconSize = icon.sizeAt(s(Sizes::icon));
        if (!iconSize.isEmpty())
            p.drawPixmap(QRectF(QPointF(hx, s(Sizes::columnsTop)), iconSize),
                         icon.pixmap(s(Sizes::icon), devicePixelRatioF()), QRectF());
        // Moves on even when no icon was drawn, so the label keeps its place.
        hx += s(Sizes::icon + Sizes::iconGap);
        p.drawText(QRectF(hx, s(Sizes::columnsTop), labelWidth + 2, s(Sizes::icon)),
                   Qt::AlignLeft | Qt::AlignVCenter, column.label);

        const QFont numberFont =
            appTextStyle({.fontSize = s(Sizes::number), .fontWeight = 700}).font(font());
        const QFont unitFont =
            appTextStyle({.fontSize = s(Sizes::unit), .fontWeight = 700}).font(font());
        const QFontMetricsF numberMetrics(numberFont);
        const QFontMetricsF unitMetrics(unitFont);
        const double figureWidth = numberMetrics.horizontalAdvance(column.number) +
                                   unitMetrics.horizontalAdvance(column.unit);
        // The baseline comes from the larger number font and serves both texts; aligning them by
        // their tops would leave the small unit hanging high.
        const double baseline = s(Sizes::figureTop) + numberMetrics.ascent();
        // The number and its unit are centred as a pair, so a longer number moves its own start
        // left and the unit right.
        double fx = left + (columnWidth - figureWidth) / 2;
        p.setPen(column.color);
        p.setFont(numberFont);
        p.drawText(QPointF(fx, baseline), column.number);
        fx += numberMetrics.horizontalAdvance(column.number);
        p.setFont(unitFont);
        p.drawText(QPointF(fx, baseline), column.unit);
    }
}

} // namespace talv
