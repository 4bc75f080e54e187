#pragma once

#include "ui_kit/node_grid_model.h"

#include <QWidget>

#include <functional>

class QListView;

namespace talv {

class PhoneNodeRow;

// The scrolling node list of the phone's proxy tab and search page: one row per node over a
// shared list, dragged with a finger; while the list is empty, the "no result" picture above
// "暂无结果" in its place. A tap on a row picks it.
class PhoneNodeList final : public QWidget
{
    Q_OBJECT
public:
    // `selected` tells whether a node of that name is the selected one; `onPick` gets the row.
    PhoneNodeList(std::function<bool(const QString &)> selected,
                  std::function<void(int row)> onPick, QWidget *parent = nullptr);

    // Shows `list`, or the same list again with what changed in it since (latencies, selection).
    void showList(const NodeGridModel::List &list);
    [[nodiscard]] NodeGridModel *model() const { return m_model; }
    [[nodiscard]] QListView *view() const { return m_view; }
    // True while the "暂无结果" picture stands in place of the rows.
    [[nodiscard]] bool showsNoResult() const;
    // The card of a row in the list's coordinates (empty when it is not in view).
    [[nodiscard]] QRect rowRect(int row) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRowsOrNone();

    NodeGridModel *m_model;
    QListView *m_view;
    PhoneNodeRow *m_row;
    QWidget *m_none;
    std::function<void(int)> m_onPick;
};

} // namespace talv
