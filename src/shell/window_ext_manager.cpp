#include "shell/window_ext_manager.h"
#include "shell/log_category.h"

#include "platform/session_events.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QMetaObject>

namespace talv {

WindowExtManager::WindowExtManager(QObject *parent) : QObject(parent) {}

WindowExtManager::~WindowExtManager() = default;

void WindowExtManager::watchSystem()
{
    if (m_events)
        return;
    // The system may call from a thread of its own: the calls are queued to this object's thread.
    // The watcher ends with this object, so no call comes later.
    const auto post = [this](const QString &method) {
        QMetaObject::invokeMethod(
            this, [this, method] { handleCall(method); }, Qt::QueuedConnection);
    };
    SessionEvents::Handlers handlers;
    handlers.shouldTerminate = [post](const std::string &reason) {
        qCDebug(shellLog).noquote()
            << "[App] the system asks to end:" << QString::fromStdString(reason);
        post(QStringLiteral("shouldTerminate"));
    };
    handlers.taskbarCreated = [post] { post(QStringLiteral("taskbarCreated")); };
    m_events = SessionEvents::create(std::move(handlers));
}

void WindowExtManager::handleCall(const QString &method)
{
    if (method == QLatin1String("taskbarCreated"))
        emit taskbarCreated();
    else if (method == QLatin1String("shouldTerminate")) {
        // Before anyone listens nothing has been switched on: the process just ends.
        if (!isSignalConnected(QMetaMethod::fromSignal(&WindowExtManager::shouldTerminate)))
            QCoreApplication::exit(0);
        else
            emit shouldTerminate();
    }
}

} // namespace talv
