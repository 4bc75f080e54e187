#pragma once

#include <QObject>

namespace talv {

// Tells a VerifyCodeButton that a code request is about to go out, so its countdown starts. The
// register pages notify it (RegisterController::countdownTriggered connects to notify()).
class CountdownTrigger final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void notify() { emit notified(); }

signals:
    void notified();
};

} // namespace talv
