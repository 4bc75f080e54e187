#include "core_bridge/core_message_manager.h"
#include "core_bridge/log_category.h"

#include <QDebug>
#include <QMetaMethod>

namespace talv {

CoreMessageManager::CoreMessageManager(QObject *parent) : QObject(parent) {}

bool CoreMessageManager::hasListeners() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CoreMessageManager::logReceived)) ||
           isSignalConnected(QMetaMethod::fromSignal(&CoreMessageManager::delayReceived)) ||
           isSignalConnected(QMetaMethod::fromSignal(&CoreMessageManager::requestReceived)) ||
           isSignalConnected(QMetaMethod::fromSignal(&CoreMessageManager::loadedReceived));
}

void CoreMessageManager::addMessage(const QString &text)
{
    ++m_received;
    try {
        const std::optional<AppMessage> message = AppMessage::parse(text);
        if (!message || !hasListeners())
            return;
        const AppMessage::Payload payload = message->readPayload();
        if (const auto *log = std::get_if<Log>(&payload))
            emit logReceived(*log);
        else if (const auto *delay = std::get_if<Delay>(&payload))
            emit delayReceived(*delay);
        else if (const auto *connection = std::get_if<Connection>(&payload))
            emit requestReceived(*connection);
        else if (const auto *loaded = std::get_if<QString>(&payload))
            emit loadedReceived(*loaded);
    } catch (const std::exception &error) {
        ++m_dropped;
        qCDebug(coreBridgeLog).noquote()
            << QStringLiteral("core message dropped: %1").arg(QString::fromUtf8(error.what()));
    }
}

} // namespace talv
