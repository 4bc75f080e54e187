#pragma once

#include "control/plan_figures.h"

#include <QList>
#include <QWidget>

namespace talv {

class FocusButton;
class ImageView;
class StyledText;

// The television home screen: a top bar (logo, divider, the title of the shown tab and the three
// tab icons) over the shown tab: home, proxy or settings. Only the shown tab lives; showing a tab
// again builds it afresh. The page loads the plan that the home tab shows and, with a plan
// active, fetches the service profile; it starts no update check.
class TvMainPage final : public QWidget
{
    Q_OBJECT
public:
    explicit TvMainPage(QWidget *parent = nullptr);
    ~TvMainPage() override;

    // 0 home, 1 proxy, 2 settings; the shown tab's index changes nothing.
    void showTab(int index);
    [[nodiscard]] int currentIndex() const { return m_index; }
    [[nodiscard]] QWidget *currentTab() const { return m_tab; }
    [[nodiscard]] FocusButton *tabIcon(int index) const { return m_icons.at(index); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] const PlanFigures &plan() const { return m_plan; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void loadPlanAndProfile();
    // "切换节点" on the home tab: the proxy tab, and the focus on its icon in the top bar.
    void focusProxyTab();
    void layOut();

    int m_index = -1;
    PlanFigures m_plan;
    ImageView *m_logo;
    ImageView *m_divider;
    StyledText *m_title;
    QList<FocusButton *> m_icons;
    QList<ImageView *> m_iconImages;
    QWidget *m_tab = nullptr;
};

} // namespace talv
