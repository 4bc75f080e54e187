#pragma once

#include <QKeyEvent>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

class FocusRing;

// Makes any widget a control that a remote control reaches: it takes the keyboard focus, shows a
// ring around its child while focused, and runs its action when the remote's select key goes down.
// Key repeats, key releases and every other key (Enter included, unless it stands in for the
// select key) do nothing here and travel on to the enclosing widgets. The arrow keys move the focus
// to the nearest focus button in their direction (FocusTraversal). Clicks are the child's own
// business. A page that wants no button focused until one marked autofocus takes it holds the focus
// itself (a window gives its first focusable widget the focus when it is activated).
//
// The ring is drawn over the child's edge, so that it shows when the button has no room around
// its child, with a glow outside it where there is room. The television shows it whenever a button
// has the focus; the desktop only once the keyboard has moved the focus in that window.
class FocusButton : public QWidget
{
    Q_OBJECT
public:
    // The remote's select key.
    static constexpr int selectKey = Qt::Key_Select;
    // Whether the event is the select key: the remote's, or a keyboard's Enter where Enter stands
    // in for it (setEnterSelects).
    [[nodiscard]] static bool isSelect(const QKeyEvent &event);

    struct Options
    {
        // Corner radius of the glow, in design units.
        double borderRadius = 0;
        // Room around the glow, in design units; 6 on every side when none is given.
        std::optional<QMarginsF> spacing{};
        // Take the focus by itself `Timings::autofocusDelay` after it was made, if still shown.
        bool autofocus = false;
        // Draw the ring while focused; off where the child shows the focus itself (a grid that
        // lights its current card).
        bool ring = true;
    };

    FocusButton(QWidget *child, std::function<void(QKeyEvent *)> onTap, const Options &options,
                QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return m_child; }
    // The ring shows: the button has the focus and the focus is shown in its window.
    [[nodiscard]] bool glowing() const;

    // Whether a focused button always shows its ring (the television form, driven by a remote)
    // or only once the keyboard has moved the focus in its window (the desktop). Set once at
    // start; false until then.
    static void setFocusAlwaysShown(bool always);
    [[nodiscard]] static bool focusAlwaysShown();
    // Whether a keyboard's Enter (Return) acts as the remote's select key: in the television form,
    // where a keyboard stands in for the remote. Set once at start; false until then.
    static void setEnterSelects(bool selects);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class FocusRing;
    void applySpacing();

    QWidget *m_child;
    FocusRing *m_ring;
    std::function<void(QKeyEvent *)> m_onTap;
    Options m_options;
};

} // namespace talv
