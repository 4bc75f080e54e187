#pragma once

#include <QObject>

class QWidget;

namespace talv {

// What the screens ask of the navigation around them: the home screen after a sign-in, a new
// login screen in place of everything after a sign-out, a page opened above the current screen
// and closed again. The application root listens.
class ScreenEvents final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static ScreenEvents &instance();

    ScreenEvents() = default;

    void requestHome() { emit homeWanted(); }
    void requestLogin() { emit loginWanted(); }
    // Opens `page` above the screen on top, unless that screen is of the same kind: then `page`
    // is dropped. The navigator takes `page` over; a page that nobody takes stays with its parent,
    // so the asking screen makes it as its own (hidden) child.
    void requestPage(QWidget *page) { emit pageWanted(page); }
    // Closes the `count` screens on top (the first screen always stays).
    void requestBack(int count = 1) { emit backWanted(count); }

signals:
    void homeWanted();
    void loginWanted();
    void pageWanted(QWidget *page);
    void backWanted(int count);
};

} // namespace talv
