/*
 * Serves a shared list of nodes as a flat list model. The list can change under the model, so
 * m_count holds the length the view was last told; rowCount() answers with it and entryAt() checks
 * a row against both it and the real size. Latency is not stored here but asked of the app
 * controller whenever a card needs it.
 */
#include "ui_kit/node_grid_model.h"

#include "control/app_controller.h"
#include "control/global_state.h"

#include <algorithm>

namespace talv {

NodeGridModel::NodeGridModel(QObject *parent) : QAbstractListModel(parent) {}

void NodeGridModel::setList(List list)
{
    beginResetModel();
    m_list = std::move(list);
    m_count = m_list ? int(m_list->size()) : 0;
    endResetModel();
}

void NodeGridModel::refresh()
{
    const int count = m_list ? int(m_list->size()) : 0;
    if (count != m_count) {
        beginResetModel();
        m_count = count;
        endResetModel();
        return;
    }
    // Same length: the rows stay, so the view keeps its scroll position and current card.
    if (count > 0)
        emit dataChanged(index(0), index(count - 1));
}

const NodeEntry *NodeGridModel::entryAt(int row) const
{
    // The shared list may have been refilled before refresh() was called.
    if (!m_list || row < 0 || row >= m_count || row >= m_list->size())
        return nullptr;
    return &m_list->at(row);
}

LatencyLook NodeGridModel::latencyAt(int row) const
{
    std::optional<int> measured;
    const NodeEntry *entry = entryAt(row);
    AppController *controller = GlobalState::instance().appController();
    if (entry && controller) {
        // Clamped before the narrowing to int: -7 becomes -1, and 5,000,000 becomes 1,000,000.
        if (const std::optional<qint64> latency = controller->latencyFor(
                entry->proxy.name, controller->effectiveTestUrl(entry->testUrl)))
            measured = int(std::clamp<qint64>(*latency, -1, 1'000'000));
    }
    return LatencyLook::of(measured, m_form);
}

int NodeGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant NodeGridModel::data(const QModelIndex &index, int role) const
{
    const NodeEntry *entry = entryAt(index.row());
    if (!entry)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return entry->proxy.name;
    if (role == Qt::AccessibleDescriptionRole)
        return latencyAt(index.row()).text();
    return {};
}

} // namespace talv
