#pragma once

#include <QKeyEvent>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

// Makes any widget a control that a remote control reaches: it takes the keyboard focus, glows
// around its child while focused, and runs its action when the remote's select key goes down.
// Key repeats, key releases and every other key (Enter included) do nothing here and travel on to
// the enclosing widgets. The arrow keys move the focus to the nearest focus button in their
// direction. Clicks are the child's own business. A page that wants no button focused until one
// marked autofocus takes it holds the focus itself (a window gives its first focusable widget the
// focus when it is activated).
class FocusButton : public QWidget
{
    Q_OBJECT
public:
    // The remote's select key.
    static constexpr int selectKey = Qt::Key_Select;

    struct Options
    {
        // Corner radius of the glow, in design units.
        double borderRadius = 0;
        // Room around the glow, in design units; 6 on every side when none is given.
        std::optional<QMarginsF> spacing{};
        // Take the focus by itself `Timings::autofocusDelay` after it was made, if still shown.
        bool autofocus = false;
    };

    FocusButton(QWidget *child, std::function<void(QKeyEvent *)> onTap, const Options &options,
                QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] bool glowing() const { return hasFocus(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applySpacing();
    // Moves the focus to the nearest shown focus button of the window in the arrow's direction.
    bool moveFocus(int key);

    QWidget *m_child;
    std::function<void(QKeyEvent *)> m_onTap;
    Options m_options;
};

} // namespace talv
