#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace talv {

class NodeController;
class NodeGridModel;

// Paints one node card of the desktop proxy page: the flag, the name, the latency with its class
// and the selection mark. Nothing per node is kept: the cards are drawn from the model.
class NodeCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    NodeCardDelegate(const NodeGridModel &model, NodeController *nodes, QObject *parent = nullptr);

    // The card's size (the grid's cell less the gaps); the view's grid sets it.
    void setCardSize(QSize size) { m_cardSize = size; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Sizes; // design units
    const NodeGridModel &m_model;
    QPointer<NodeController> m_nodes;
    QSize m_cardSize;
};

} // namespace talv
