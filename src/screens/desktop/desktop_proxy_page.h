#pragma once

#include "nodes/node_entry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QListView;

namespace talv {

class SearchBox;
class NodeCardDelegate;
class NodeController;
class NodeGridModel;
class RefreshButton;
class RegionChip;
class SpeedTestButton;

// The second tab of the desktop main frame: region chips, the search box, the latency test and
// the subscription refresh above a grid of node cards. The grid is a list view over the node
// controller's lists, so a long list costs no widget per node.
class DesktopProxyPage final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int shownCount READ shownCount)
public:
    explicit DesktopProxyPage(QWidget *parent = nullptr);
    ~DesktopProxyPage() override;

    void regionFilter(int tab);
    void onKeyword(const QString &keyword);
    void onClearKeyword();
    void onSelectNode(const NodeEntry &entry);
    void onSpeedTest();
    void onRefresh();
    // The desktop toast under the tag "custom_dialog": 0 loading, 1 success, 2 failure.
    static void showResultToast(const QString &text, int look, std::chrono::milliseconds time);

    [[nodiscard]] int shownCount() const;
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] QListView *grid() const { return m_grid; }
    [[nodiscard]] SearchBox *searchBox() const { return m_search; }
    [[nodiscard]] RegionChip *chip(int tab) const { return m_chips.value(tab); }
    [[nodiscard]] SpeedTestButton *speedTestButton() const { return m_speedTest; }
    [[nodiscard]] RefreshButton *refreshButton() const { return m_refresh; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void layOut();
    void setShown(std::shared_ptr<const QList<NodeEntry>> list);
    void onNodesChanged();
    void updateChips();
    void updateGridCell();

    QPointer<NodeController> m_nodes;
    QList<RegionChip *> m_chips;
    SearchBox *m_search;
    SpeedTestButton *m_speedTest;
    RefreshButton *m_refresh;
    QListView *m_grid;
    NodeGridModel *m_model;
    NodeCardDelegate *m_delegate;
    bool m_refreshing = false;
};

} // namespace talv
