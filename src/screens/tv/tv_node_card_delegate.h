#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace talv {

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

    void setCardSize(const QSize &size) { m_cardSize = size; }
    void setFocused(bool focused) { m_focused = focused; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const NodeGridModel &m_model;
    QPointer<NodeController> m_nodes;
    QSize m_cardSize{379, 104};
    bool m_focused = false;
};

} // namespace talv
