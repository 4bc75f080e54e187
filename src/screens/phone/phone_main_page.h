#pragma once

#include <QWidget>

namespace talv {

class PhoneBottomBar;
class PhoneHomeTab;

// The phone and tablet home screen: the home, proxy and tools tabs above the bottom bar. The three
// tabs are built together and live as long as the page, each keeping its own state; only the
// shown one is visible and takes input. A new page starts at the home tab and runs the account
// work of every main page (plan, service profile, version check).
class PhoneMainPage final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneMainPage(QWidget *parent = nullptr);
    ~PhoneMainPage() override;

    // 0 home, 1 proxy, 2 tools; the shown tab's index changes nothing.
    void showTab(int index);
    [[nodiscard]] int currentIndex() const { return m_index; }
    [[nodiscard]] QWidget *tab(int index) const { return m_tabs[index]; }
    [[nodiscard]] PhoneHomeTab *homeTab() const;
    [[nodiscard]] PhoneBottomBar *bottomBar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    int m_index = 0;
    QWidget *m_tabs[3];
    PhoneBottomBar *m_bar;
};

} // namespace talv
