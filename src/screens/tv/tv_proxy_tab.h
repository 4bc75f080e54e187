#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace talv {

class FocusButton;
class NodeController;
class RefreshButton;
class RegionChip;
class SpeedTestButton;
class TvNodeGrid;

// The second tab of the television main page: five region chips, the latency test and the
// refresh, the nodes of the selected region three a row, and once the grid is scrolled far the
// "返回顶部" pill. Every control is a focus button.
class TvProxyTab final : public QWidget
{
    Q_OBJECT
public:
    explicit TvProxyTab(QWidget *parent = nullptr);
    ~TvProxyTab() override;

    [[nodiscard]] FocusButton *chip(int index) const { return m_chips.at(index); }
    [[nodiscard]] RegionChip *regionChip(int index) const { return m_regionChips.at(index); }
    [[nodiscard]] SpeedTestButton *speedTestButton() const { return m_speedTest; }
    [[nodiscard]] RefreshButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] TvNodeGrid *grid() const { return m_grid; }
    [[nodiscard]] FocusButton *topButton() const { return m_top; }
    [[nodiscard]] int shownCount() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void selectRegion(int index);
    void onNodeSelected(int row);
    void onSpeedTest();
    void refreshNodes();
    void onScroll(int offset);
    void scrollToTop();
    void onNodesChanged();
    void layOut();

    QPointer<NodeController> m_nodes;
    QList<FocusButton *> m_chips;
    QList<RegionChip *> m_regionChips;
    SpeedTestButton *m_speedTest;
    RefreshButton *m_refresh;
    TvNodeGrid *m_grid;
    FocusButton *m_top;
    bool m_refreshing = false;
};

} // namespace talv
