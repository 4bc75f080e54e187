#pragma once

#include <QWidget>

#include <functional>

namespace talv {

// The smart / global switch of the phone home tab: a tinted pill holding two pills, "智能"
// (index 0) and "全局" (index 1); the selected one white with bold text, the other faded. A tap
// on a pill selects it and reports its index, also when it was selected already.
class PhoneModeSwitch final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selected READ selected)
public:
    explicit PhoneModeSwitch(std::function<void(int index)> onChanged, QWidget *parent = nullptr);

    void setSelected(int index);
    [[nodiscard]] int selected() const { return m_selected; }
    // The pill of `index` in the switch's coordinates.
    [[nodiscard]] QRect pillRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void tapped(int index);

    std::function<void(int)> m_onChanged;
    QWidget *m_halves[2]; // each half of the switch takes the taps of its pill
    int m_selected = 0;
};

} // namespace talv
