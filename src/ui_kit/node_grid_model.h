#pragma once

#include "nodes/node_entry.h"
#include "ui_kit/latency_look.h"

#include <QAbstractListModel>

#include <memory>

namespace talv {

// The nodes a proxy page shows, one row per node. The list is shared with the node
// controller, which refills its lists in place: refresh() tells the view after each change.
class NodeGridModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using List = std::shared_ptr<const QList<NodeEntry>>;

    explicit NodeGridModel(QObject *parent = nullptr);

    void setList(List list);
    [[nodiscard]] const List &list() const { return m_list; }
    // Re-reads the shared list: a changed length resets the view, else every card is repainted.
    void refresh();
    // The entry of a row; null outside the list as the model knows it.
    [[nodiscard]] const NodeEntry *entryAt(int row) const;
    // How the card of a row shows its node's latency: the value measured for the node under the
    // entry's test URL, in the look of the model's form (the desktop's unless set).
    [[nodiscard]] LatencyLook latencyAt(int row) const;
    void setLatencyForm(LatencyLook::Form form) { m_form = form; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // The node's name (display and accessible text), and the latency text its card shows
    // (accessible description).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    List m_list;
    int m_count = 0;
    LatencyLook::Form m_form = LatencyLook::Form::desktop;
};

} // namespace talv
