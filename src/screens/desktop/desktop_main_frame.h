#pragma once

#include <QPointer>
#include <QWidget>

namespace talv {

class DesktopHomePage;
class OverlayLayer;
class DesktopTabItem;
class PageSlide;

// The desktop main window's content once a user is signed in: the left bar with the logo and the
// tabs 首页, 代理 and 工具, the title bar with the minimise and close buttons, and the body with
// the home page (kept while the frame lives), the proxy page and the tools page (both built anew
// each time their tab is shown). A tab change slides the new page in beside the old one
// (`Timings::pageAnimation`); a frame that is not shown changes at once.
class DesktopMainFrame final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedTab READ selectedTab)
public:
    explicit DesktopMainFrame(QWidget *parent = nullptr);
    ~DesktopMainFrame() override;

    // 0 home, 1 proxy, 2 tools.
    void selectTab(int index);
    [[nodiscard]] int selectedTab() const { return m_selected; }
    // -1 none, 0 the minimise button, 1 the close button.
    [[nodiscard]] int hoveredWindowButton() const { return m_hovered; }
    [[nodiscard]] DesktopHomePage *homePage() const { return m_home; }
    // The page of the selected tab (also while it is still sliding in).
    [[nodiscard]] QWidget *currentPage() const;
    // True while a tab change slides the pages.
    [[nodiscard]] bool sliding() const;
    [[nodiscard]] DesktopTabItem *tabItem(int index) const;
    // The window buttons in the frame's coordinates.
    [[nodiscard]] QRect minimiseButtonRect() const;
    [[nodiscard]] QRect closeButtonRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Sizes; // design units
    void layOut();
    void setHovered(int hovered);
    [[nodiscard]] int windowButtonAt(const QPoint &pos) const;
    [[nodiscard]] bool inDragArea(const QPoint &pos) const;

    int m_selected = 0;
    int m_hovered = -1;
    QList<DesktopTabItem *> m_tabs;
    QWidget *m_body;
    DesktopHomePage *m_home;
    QPointer<OverlayLayer> m_layer;
    // The page shown (or sliding in) and the one sliding out; a proxy or tools page that slid
    // out is deleted.
    PageSlide *m_slide;
};

} // namespace talv
