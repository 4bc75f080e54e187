#pragma once

#include <QObject>

class QWidget;

namespace talv {

// What the screens ask of the navigation around them: the home screen after a sign-in, a new
// login screen in place of everything after a sign-out, a page opened above the current one and
// back to the one below. The application root listens.
class ScreenEvents final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static ScreenEvents &instance();

    ScreenEvents() = default;

    void requestHome() { emit homeWanted(); }
    void requestLogin() { emit loginWanted(); }
    // `page` above the current screen; the navigation owns it from here (and drops it when a page
    // of its kind is on top already).
    void openPage(QWidget *page) { emit pageWanted(page); }
    // The top page closed, back to the one below it.
    void goBack() { emit backWanted(); }

signals:
    void homeWanted();
    void loginWanted();
    void pageWanted(QWidget *page);
    void backWanted();
};

} // namespace talv
