#pragma once

#include <QStackedWidget>

namespace talv {

class ScreenEvents;

// The application's stack of screens: the top one is shown, the ones below stay for going back.
class Navigator final : public QStackedWidget
{
    Q_OBJECT
public:
    // A dynamic property (true) of the home screen pushed after a sign-in.
    static constexpr const char *homeProperty = "homeScreen";

    explicit Navigator(QWidget *parent = nullptr);

    // Puts `screen` on top and shows it, holding the focus itself unless one of its controls took
    // it already; the navigator owns it.
    void push(QWidget *screen);
    // Pushes `page` unless the screen on top has the same name: then `page` is deleted and false
    // is answered.
    bool open(QWidget *page);
    // Opens and closes the pages as the screens ask through `events`.
    void follow(ScreenEvents &events);
    // Replaces every screen by `screen`.
    void replaceAll(QWidget *screen);
    // Removes the top screen (never the last one); false when there was nothing to remove.
    bool pop();
    // The screen on top, or null.
    [[nodiscard]] QWidget *top() const;

signals:
    // The screen on top changed (its window title names it).
    void topChanged(QWidget *screen);
};

} // namespace talv
