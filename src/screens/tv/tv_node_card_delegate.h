#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

namespace talv {

class AppImage;
class NodeController;
class NodeGridModel;

// Paints one card of the television node grid: the flag, the name, the latency as measured (a
// failed test as a time-out), the selected mark, and the focus glow on the current card while the
// grid has the focus.
class TvNodeCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TvNodeCardDelegate(const NodeGridModel &model, NodeController *nodes,
                       QObject *parent = nullptr);

    void setCardSize(const QSize &size);
    void setFocused(bool focused) { m_focused = focused; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The picture drawn at `size` (logical pixels), its corners rounded by `radius`: scaled and
    // rounded once and kept, since every move of the focus repaints cards with the same few
    // pictures.
    const QPixmap &picture(const AppImage &image, const QString &name, const QSizeF &size,
                           qreal devicePixelRatio, double radius = 0) const;

    const NodeGridModel &m_model;
    QPointer<NodeController> m_nodes;
    QSize m_cardSize{379, 104};
    bool m_focused = false;
    mutable QHash<QString, QPixmap> m_pictures;
};

} // namespace talv
