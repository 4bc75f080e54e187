#pragma once

#include <QObject>

namespace talv {

// What the screens ask of the navigation around them: the home screen after a sign-in, a new
// login screen in place of everything after a sign-out. The application root listens.
class ScreenEvents final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static ScreenEvents &instance();

    ScreenEvents() = default;

    void requestHome() { emit homeWanted(); }
    void requestLogin() { emit loginWanted(); }

signals:
    void homeWanted();
    void loginWanted();
};

} // namespace talv
