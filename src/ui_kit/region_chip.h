#pragma once

#include "ui_kit/app_text_style.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

// A chip's fill and border. The defaults are the kit's: a #FEF84C pill when selected, a white
// pill when not. With `fillEnd` the fill is a left-to-right gradient from `fill` to `fillEnd`.
struct RegionChipLook
{
    QColor fill;
    std::optional<QColor> fillEnd{};
    QColor border = Qt::transparent;
    double borderWidth = 0; // design units
    double radius = 100;    // design units
};

struct RegionChipOptions
{
    std::optional<RegionChipLook> selectedLook{};
    std::optional<RegionChipLook> unselectedLook{};
    // Label styles; sizes in design units. Absent: the widget's own font and colour.
    std::optional<AppTextStyle> selectedTextStyle{};
    std::optional<AppTextStyle> unselectedTextStyle{};
};

// One of the region filters above the node lists ("全部", "东亚", "北美", "欧洲", "其他"): a pill
// of the given width × 60 design units with the label centred. The page says whether it is selected
// and what a click does; a click reports the negation of `selected`. An unselected chip under the
// mouse shows a #4B5261 pill whatever look the page gave it.
class RegionChip final : public QWidget
{
    Q_OBJECT
public:
    using Look = RegionChipLook;
    using Options = RegionChipOptions;

    RegionChip(const QString &label, bool selected, double designWidth,
               std::function<void(bool)> onTap, const Options &options = {},
               QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] QString label() const { return m_label; }
    // The look drawn now.
    [[nodiscard]] Look currentLook() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_label;
    bool m_selected;
    double m_designWidth;
    std::function<void(bool)> m_onTap;
    Options m_options;
    bool m_hovered = false;
};

} // namespace talv
