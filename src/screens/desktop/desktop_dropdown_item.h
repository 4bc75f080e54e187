#pragma once

#include <QWidget>

#include <functional>

namespace talv {

// One row of the drop-down's popup: the label and, when selected, a check mark.
class DesktopDropdownItem final : public QWidget
{
    Q_OBJECT
public:
    DesktopDropdownItem(const QString &label, bool selected, std::function<void()> onTap,
                        QWidget *parent = nullptr);
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};

} // namespace talv
