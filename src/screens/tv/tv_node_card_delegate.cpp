#include "screens/tv/tv_node_card_delegate.h"

#include "control/app_controller.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "nodes/region_table.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/latency_look.h"
#include "ui_kit/node_grid_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talv {

namespace {

// Design units of a card.
constexpr double nodeRadius = 12;
constexpr double nodeInset = 24;
constexpr double nodeFlagWidth = 58;
constexpr double nodeFlagHeight = 44;
constexpr double nodeFlagRadius = 8;
constexpr double nodeFlagGap = 16;
constexpr double nodeNameSize = 24;
constexpr double nodeLineGap = 6;
constexpr double nodeLatencyIcon = 29;
constexpr double nodeLatencyGap = 5;
constexpr double nodeLatencySize = 20;
constexpr double nodeMark = 32;

const QColor nodeCardFill(0x1E, 0x24, 0x33, 0xE6);

} // namespace

TvNodeCardDelegate::TvNodeCardDelegate(const NodeGridModel &model, NodeController *nodes,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_nodes(nodes)
{
}

void TvNodeCardDelegate::setCardSize(const QSize &size)
{
    if (size != m_cardSize)
        m_pictures.clear();
    m_cardSize = size;
}

const QPixmap &TvNodeCardDelegate::picture(const AppImage &image, const QString &name,
                                           const QSizeF &size, qreal devicePixelRatio,
                                           double radius) const
{
    const QSize physical = (size * devicePixelRatio).toSize().expandedTo({1, 1});
    const QString key = name + QLatin1Char('@') + QString::number(physical.width()) +
                        QLatin1Char('x') + QString::number(physical.height());
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        const QImage source = image.image();
        QPixmap scaled;
        if (!source.isNull()) {
            QImage picture =
                source.scaled(physical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (radius > 0) {
                QImage rounded(physical, QImage::Format_ARGB32_Premultiplied);
                rounded.fill(Qt::transparent);
                QPainter painter(&rounded);
                painter.setRenderHint(QPainter::Antialiasing);
                const double r = radius * devicePixelRatio;
                QPainterPath corners;
                corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(physical)), r, r);
                painter.fillPath(corners, QBrush(picture));
                painter.end();
                picture = rounded;
            }
            scaled = QPixmap::fromImage(picture);
            scaled.setDevicePixelRatio(devicePixelRatio);
        }
        found = m_pictures.insert(key, scaled);
    }
    return *found;
}

QSize TvNodeCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cardSize;
}

void TvNodeCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const NodeEntry *entry = m_model.entryAt(index.row());
    if (!entry)
        return;
    const DesignScale s = DesignScale::of(option.widget);
    const double dpr = p->device()->devicePixelRatioF();
    // The card lies inside its cell with room for the glow around it.
    const double half = s(12);
    const QRectF card = QRectF(option.rect).adjusted(half, half, -half, -half);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(nodeCardFill);
    p->drawRoundedRect(card, s(nodeRadius), s(nodeRadius));

    const QString &name = entry->proxy.name;
    const double fh = std::min(s(nodeFlagHeight), card.height() - 8);
    const double fw = fh * nodeFlagWidth / nodeFlagHeight;
    const QRectF flagBox(card.left() + s(nodeInset), card.center().y() - fh / 2, fw, fh);
    const QString flagCode = RegionTable::flagOf(name);
    const QPixmap &flag = picture(AppImage::flag(flagCode), QStringLiteral("flag:") + flagCode,
                                  flagBox.size(), dpr, s(nodeFlagRadius));
    if (!flag.isNull())
        p->drawPixmap(flagBox, flag, QRectF());

    const bool selected = m_nodes && m_nodes->selectedName() == name;
    const QString markName = selected ? QStringLiteral("images/tv/tv_proxy_selected.png")
                                      : QStringLiteral("images/tv/tv_proxy_unselected.png");
    const AppImage markImage = AppImage::asset(markName);
    const QSizeF markSize = markImage.sizeAt(s(nodeMark));
    const double markLeft = card.right() - s(nodeInset) - s(nodeMark);
    if (!markSize.isEmpty())
        p->drawPixmap(
            QRectF(QPointF(markLeft, card.center().y() - markSize.height() / 2), markSize),
            picture(markImage, markName, markSize, dpr), QRectF());

    // The latency as measured; a failed test reads as a time-out.
    std::optional<int> measured;
    if (AppController *controller = GlobalState::instance().appController()) {
        if (const std::optional<qint64> latency =
                controller->latencyFor(name, controller->effectiveTestUrl(entry->testUrl)))
            measured = int(std::clamp<qint64>(*latency, -1, 1'000'000));
    }
    const LatencyLook look = LatencyLook::of(measured, LatencyLook::Form::tv);

    const double textLeft = flagBox.right() + s(nodeFlagGap);
    const double textWidth = markLeft - textLeft - s(nodeFlagGap) / 2;
    appTextStyle({.color = Qt::white, .fontSize = s(nodeNameSize), .fontWeight = 400}).applyTo(*p);
    const QFontMetricsF nameMetrics(p->font());
    QFont latencyFont =
        appTextStyle({.color = look.color, .fontSize = s(nodeLatencySize)}).font(p->font());
    const QFontMetricsF latencyMetrics(latencyFont);
    const double block = nameMetrics.height() + s(nodeLineGap) + latencyMetrics.height();
    const double top = card.center().y() - block / 2;
    p->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    const double lineTop = top + nameMetrics.height() + s(nodeLineGap);
    const AppImage icon = AppImage::asset(look.icon);
    const QSizeF iconSize = icon.sizeAt(s(nodeLatencyIcon));
    double x = textLeft;
    if (!iconSize.isEmpty()) {
        p->drawPixmap(
            QRectF(QPointF(x, lineTop + (latencyMetrics.height() - iconSize.height()) / 2),
                   iconSize),
            picture(icon, look.icon, iconSize, dpr), QRectF());
        x += iconSize.width() + s(nodeLatencyGap);
    }
    p->setFont(latencyFont);
    p->setPen(look.color);
    p->drawText(QRectF(x, lineTop, textWidth, latencyMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, look.text());

    // The glow of the focused card, as the focus buttons draw theirs.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (m_focused && view && view->currentIndex() == index) {
        QColor shadow = AppPalette::loginAccent;
        for (int i = 3; i >= 1; --i) {
            shadow.setAlphaF(0.7 * (4 - i) / 4.0);
            p->setPen(QPen(shadow, 2.0 * i));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(card, s(nodeRadius), s(nodeRadius));
        }
        p->setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE6), 0));
        p->drawRoundedRect(card, s(nodeRadius), s(nodeRadius));
    }
    p->restore();
}

} // namespace talv
