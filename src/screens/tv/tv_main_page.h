#pragma once

#include "control/plan_figures.h"
#include "screens/tv/tv_document_page.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace talv {

class FocusButton;
class ImageView;
class PageSlide;
class StyledText;
class TvPageBackground;

// The television home screen: a top bar (logo, divider, the title of the shown tab and the three
// tab icons) over the shown tab: home, proxy or settings. Only the shown tab lives; showing a tab
// again builds it afresh; a tab change slides the new tab in beside the old one (keys and the
// focus work throughout). The page loads the plan that the home tab shows and, with a plan
// active, fetches the service profile; it starts no update check. The settings tab's document
// pages open over the whole page; back closes them and gives the focus back to where it was.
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
    // The document page open over this page, or null.
    [[nodiscard]] TvDocumentPage *documentPage() const { return m_document; }
    // Opens `document` over the page unless a document page is open already.
    void openDocument(TvDocumentPage::Document document);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void loadPlanAndProfile();
    // "切换节点" on the home tab: the proxy tab, and the focus on its icon in the top bar.
    void focusProxyTab();
    void layOut();

    int m_index = -1;
    PlanFigures m_plan;
    TvPageBackground *m_frame;
    QWidget *m_content; // the frame's content: the top bar and the shown tab
    ImageView *m_logo;
    ImageView *m_divider;
    StyledText *m_title;
    QList<FocusButton *> m_icons;
    QList<ImageView *> m_iconImages;
    QWidget *m_tabArea; // holds the shown tab, and the one sliding out while tabs change
    PageSlide *m_slide;
    QWidget *m_tab = nullptr;
    QPointer<TvDocumentPage> m_document;
};

} // namespace talv
