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
    // Opens `page` above the current screen; the navigation owns it from then on. A page of the
    // same name as the one on top is not opened again (and is deleted).
    void openPage(QWidget *page) { emit pageWanted(page); }
    // Closes `page` when it is the one on top (back).
    void closePage(QWidget *page) { emit closeWanted(page); }

signals:
    void homeWanted();
    void loginWanted();
    void pageWanted(QWidget *page);
    void closeWanted(QWidget *page);
};

} // namespace talv
