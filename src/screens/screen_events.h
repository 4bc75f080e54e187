#pragma once

#include <QObject>

namespace talv {

// What the screens ask of the navigation around them: the home screen after a sign-in, a new
// login screen in place of everything after a sign-out. The application root listens.
class ScreenEvents final : public QObject
{
    Q_OBJECT
public:
    static ScreenEvents &instance();

    void requestHome() { emit homeWanted(); }
    void requestLogin() { emit loginWanted(); }

signals:
    void homeWanted();
    void loginWanted();

private:
    ScreenEvents() = default;
};

} // namespace talv
