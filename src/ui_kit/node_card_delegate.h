#pragma once

#include "ui_kit/latency_look.h"

#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>

namespace talv {

class NodeController;
class NodeGridModel;

// Paints one node card of a proxy grid: the flag, the name, the latency as the form shows it and
// the selected mark, in the form's look; nothing per node is kept, the cards are drawn from the
// model. A form whose grid is worked with a remote also draws the focus glow on the current card
// while the grid has the focus, as the focus buttons draw theirs.
class NodeCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Sizes in design units.
    struct Look
    {
        double margin = 0; // between the cell and the card: room for the glow
        double radius = 12;
        double inset = 24;
        double flagWidth = 58;
        double flagHeight = 44;
        double flagRadius = 8;
        double flagGap = 16;
        double nameSize = 16;
        int nameWeight = 500;
        double lineGap = 6;
        double latencyIcon = 20;
        double latencyGap = 5;
        double latencyText = 14;
        double mark = 20;
        QString selectedMark{};
        QString unselectedMark{};
        // Pictures from the deciphered desktop set, else from the form's assets.
        bool desktopPictures = false;
        bool focusGlow = false;

        [[nodiscard]] static Look desktop();
        [[nodiscard]] static Look tv();
    };

    NodeCardDelegate(const Look &look, const NodeGridModel &model, NodeController *nodes,
                     QObject *parent = nullptr);

    // The card's cell (the grid's cell less the gaps); the view's grid sets it.
    void setCardSize(QSize size) { m_cardSize = size; }
    // Whether the grid has the focus (the glow shows on its current card).
    void setFocused(bool focused) { m_focused = focused; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    Look m_look;
    const NodeGridModel &m_model;
    QPointer<NodeController> m_nodes;
    QSize m_cardSize;
    bool m_focused = false;
};

} // namespace talv
