#pragma once

#include "ui_kit/focus_button.h"

#include <functional>

class QListView;

namespace talv {

class NodeController;
class NodeGridModel;
class NodeCardDelegate;

// The node grid of the television proxy tab: three cards a row over the shared node list, one
// view over the model however many nodes there are. It is one focus stop: while it has the focus
// the arrow keys move the glowing card inside the grid and leave it at its edges; the select key
// or a click on a card picks that card's node. An empty grid is no focus stop.
class TvNodeGrid final : public FocusButton
{
    Q_OBJECT
public:
    TvNodeGrid(NodeController *nodes, std::function<void(int row)> onPick,
               QWidget *parent = nullptr);

    [[nodiscard]] QListView *view() const { return m_view; }
    [[nodiscard]] NodeGridModel *model() const { return m_model; }
    // The card the select key picks; -1 while the grid is empty.
    [[nodiscard]] int currentRow() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCell();
    void takeFocusWhileFilled();

    NodeGridModel *m_model;
    QListView *m_view;
    NodeCardDelegate *m_delegate;
    std::function<void(int)> m_onPick;
};

} // namespace talv
