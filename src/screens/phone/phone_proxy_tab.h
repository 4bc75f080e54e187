#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace talv {

class ImageView;
class NodeController;
class PhoneNodeList;
class RefreshButton;
class RegionChip;
class SpeedTestButton;
class StyledText;

// The phone main page's proxy tab: the title "代理" with the search, refresh and latency-test
// icons, five region chips, and the nodes of the selected region with their latencies, one row
// each; a tap on a row selects that node. Follows the registered node controller: every change it
// announces redraws the chips and the rows.
class PhoneProxyTab final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneProxyTab(QWidget *parent = nullptr);
    ~PhoneProxyTab() override;

    [[nodiscard]] RegionChip *regionChip(int index) const { return m_chips.at(index); }
    [[nodiscard]] ImageView *searchIcon() const { return m_search; }
    [[nodiscard]] RefreshButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] SpeedTestButton *speedTestButton() const { return m_speedTest; }
    [[nodiscard]] PhoneNodeList *nodeList() const { return m_list; }

    // Selects the node of that name as a tap on its row does; a node the selected region does not
    // list (a search result) is selected among all nodes, and the region "全部" is shown.
    void selectNamed(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    NodeController *nodes();
    void selectRegion(int index);
    void openSearch();
    void refreshNodes();
    void testLatencies();
    void onNodesChanged();
    void layOut();

    QPointer<NodeController> m_nodes;
    StyledText *m_title;
    ImageView *m_search;
    RefreshButton *m_refresh;
    SpeedTestButton *m_speedTest;
    QList<RegionChip *> m_chips;
    PhoneNodeList *m_list;
};

} // namespace talv
