#pragma once

#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

class FocusButton;

// The pill above the node lists of the desktop and television forms: an icon and a short label
// centred in a rounded #323A4B box (116 × 44 design units unless the caller gives another box),
// reached by the remote as a focus button. A click on the pill and the select key on the focused
// button both press it; what a press does is the subclass's (RefreshButton, SpeedTestButton).
class PillButton : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Width of the icon in design units; 20 when none is given.
        std::optional<double> iconSize{};
        // The label's style; sizes in design units. White at 0x8C alpha, size 20 by default.
        std::optional<AppTextStyle> textStyle{};
        // Replaces the default icon of the button.
        std::optional<AppImage> icon{};
        // The box in design units; 116 × 44 by default.
        std::optional<QSizeF> box{};
        // Only the icon, centred in the box: no pill, no label (the phone's head icons).
        bool iconOnly = false;
    };

    PillButton(const QString &label, const AppImage &defaultIcon, std::function<void()> onTap,
               const Options &options, QWidget *parent = nullptr);

    [[nodiscard]] FocusButton *focusButton() const { return m_focus; }
    [[nodiscard]] QWidget *face() const { return m_face; }
    // Presses the button as a click or the select key does.
    void press() { onPressed(); }

    // How the icon is drawn now (turn in degrees, scale).
    [[nodiscard]] double iconTurn() const { return m_iconTurn; }
    [[nodiscard]] double iconScale() const { return m_iconScale; }

protected:
    virtual void onPressed() = 0;
    void runTap();
    void setIconTransform(double turnDegrees, double scale);

private:
    friend class PillFace;
    QString m_label;
    AppImage m_icon;
    Options m_options;
    std::function<void()> m_onTap;
    FocusButton *m_focus = nullptr;
    QWidget *m_face = nullptr;
    double m_iconTurn = 0;
    double m_iconScale = 1;
};

} // namespace talv
