#pragma once

#include <QWidget>

#include <functional>

namespace talv {

// One entry of the desktop main frame's left tab bar: an icon and a label, on a light rounded
// plate while selected.
class DesktopTabItem final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label{};
        QString icon{};
        QString selectedIcon{};
        std::function<void()> onTap{};
    };

    explicit DesktopTabItem(Options options, QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] QString label() const { return m_options.label; }
    // The picture drawn now.
    [[nodiscard]] QString currentIcon() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    Options m_options;
    bool m_selected = false;
};

} // namespace talv
