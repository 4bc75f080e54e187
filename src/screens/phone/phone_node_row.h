#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace talv {

class NodeGridModel;

// One node row of the phone's proxy and search lists, drawn over the shared node model: a rounded
// card across the width with the node's flag, its name, the latency in the look of its class and
// the selection mark; the selected node's card is pale yellow, the others white. Each cell holds
// the card and the gap below it.
class PhoneNodeRow final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `selected` tells whether the node of that name is the selected one.
    PhoneNodeRow(const NodeGridModel &model, std::function<bool(const QString &)> selected,
                 QObject *parent = nullptr);

    // The card of a cell, inside its margins.
    [[nodiscard]] static QRectF cardIn(const QRect &cell, const QWidget *widget);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    struct Sizes; // design units

    const NodeGridModel &m_model;
    std::function<bool(const QString &)> m_selected;
};

} // namespace talv
