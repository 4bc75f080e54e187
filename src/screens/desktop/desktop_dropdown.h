#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace talv {

class DesktopDropdownItem;

// The mode box's selector: a header with the chosen label and an arrow, and a popup with one row
// per choice (the first two labels) and a check mark at the chosen one. A pick, or select(),
// reports the index to the owner.
class DesktopDropdown final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString currentLabel READ currentLabel)
public:
    struct Options
    {
        QStringList labels{}; // at least two
        double width = 161;   // design units, the header
        QColor background{0x32, 0x3A, 0x4B};
        QColor openBorder{0xEE, 0xEE, 0xEE};
        double openBorderWidth = 1; // design units
        double cornerRadius = 100;  // design units
        std::function<void(int)> onChanged{};
    };

    explicit DesktopDropdown(Options options, QWidget *parent = nullptr);
    ~DesktopDropdown() override;

    // Selected index := index, then the change action with it.
    void select(int index);
    // Shows `index` as chosen without the change action (the mode as it is).
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString currentLabel() const;
    // The open popup (null while closed).
    [[nodiscard]] QWidget *popup() const { return m_popup; }
    // Where the popup goes: left-aligned with the header, 4 logical pixels below it, in global
    // coordinates, down to the bottom of the window.
    [[nodiscard]] QRect popupPosition() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    void showPopup();
    void pick(int index);
    void popupClosed();

    Options m_options;
    bool m_open = false;
    int m_selected = 0;
    QPointer<QWidget> m_popup;
};

} // namespace talv
