#pragma once

// The screen gallery: every control and screen, in each of its states, drawn offscreen at its
// form's design size and at 1.5 times that (or at the scales a shot names), saved as
// <out>/<name>@1x.png and <name>@1.5x.png.
//
// A folder contributes its shots in a file tests/gallery/<folder>_shots.cpp:
//
//   TALV_GALLERY_SHOTS(desktop_home)
//   {
//       add({.name = "desktop_home_connected", .form = Form::desktop(), .wholeWindow = true,
//            .make = [] { return new DesktopHomePage; },
//            .settle = [](QWidget *page) { ... drive it into its state ... }});
//   }

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

namespace talv::gallery {

// A form's design size (the window of a shot at scale 1) and its background.
struct Form
{
    QString name;
    QSizeF designSize;
    QColor ground;

    static Form desktop() { return {QStringLiteral("desktop"), {1000, 682}, QColor(0x1A2030)}; }
    static Form tv() { return {QStringLiteral("tv"), {1280, 720}, QColor(0x181F2B)}; }
    static Form phone() { return {QStringLiteral("phone"), {750, 1082}, QColor(0xF5F6F8)}; }
};

struct Shot
{
    // File name stem: the folder first ("kit_refresh_button_turning").
    QString name;
    Form form = Form::desktop();
    // Grab the whole window (screens, dialogs over a page) instead of the widget and its margin.
    bool wholeWindow = false;
    // The widget's box in design units; empty: its size hint.
    QSizeF box{};
    // Makes the widget in its first state; it is placed into the shot's window at the top left
    // (inset by 16 design units) or, for whole-window shots, fills the window.
    std::function<QWidget *()> make;
    // Runs once the window is shown: drives the widget into the state to draw (hover, focus, a
    // press and a wait); the window is passed for shots that open overlays in it.
    std::function<void(QWidget *widget, QWidget *window)> settle = {};
    // The window sizes drawn, as multiples of the design size; each picture is named after its
    // scale (<name>@0.5x.png).
    QList<double> scales{1.0, 1.5};
};

// The phone's sizes: the design window, a small phone at half of it, a tablet wider.
inline const QList<double> phoneScales{1.0, 0.5, 1.5};

void add(Shot shot);

// The scale of the window being drawn (1 or 1.5): for widgets whose sizes are fixed when made.
[[nodiscard]] double currentScale();

// Waits `ms` with the event loop running (animations and timers move on): brings an animation to
// the frame a picture shows, so there is no condition to wait for.
void wait(int ms);

// Activates the shot's window and gives `widget` the focus (a widget of an inactive window has
// none): as the window's first focus, or as the keyboard moves it.
void focus(QWidget *widget, QWidget *window, Qt::FocusReason reason = Qt::ActiveWindowFocusReason);

struct Contribution
{
    explicit Contribution(void (*contribute)());
};

} // namespace talv::gallery

#define TALV_GALLERY_SHOTS(folder)                                                                 \
    static void talvGalleryShots_##folder();                                                       \
    static const ::talv::gallery::Contribution talvGalleryContribution_##folder(                   \
        &talvGalleryShots_##folder);                                                               \
    static void talvGalleryShots_##folder()
