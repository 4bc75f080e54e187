#pragma once

#include <QWidget>

#include <functional>

namespace talv {

// The bottom bar of the phone main page: three items ("首页", "代理", "工具"), each an icon over a
// bold label, the selected one in blue. A tap on an item reports its index.
class PhoneBottomBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double designHeight = 160;

    explicit PhoneBottomBar(std::function<void(int index)> onTap, QWidget *parent = nullptr);

    void setSelected(int index);
    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] static QString labelOf(int index);
    // The item's box in the bar's coordinates.
    [[nodiscard]] QRect itemRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units

    QWidget *m_items[3]; // where each item takes its taps
    int m_selected = 0;
};

} // namespace talv
