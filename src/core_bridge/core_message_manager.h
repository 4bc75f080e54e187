#pragma once

#include "records/app_message.h"

#include <QObject>
#include <QString>

namespace talv {

// Receives the messages the core pushes (the data texts of its `message` replies), in order.
// Each text is read as an AppMessage; a text that is empty, no JSON object or of no known type
// is dropped. The payload is read by type only when a listener is connected to one of the
// signals, and then handed to it.
class CoreMessageManager final : public QObject
{
    Q_OBJECT

public:
    explicit CoreMessageManager(QObject *parent = nullptr);

    void addMessage(const QString &text);

    // Texts handled so far, and how many of them were dropped as unreadable.
    [[nodiscard]] qsizetype received() const { return m_received; }
    [[nodiscard]] qsizetype dropped() const { return m_dropped; }

signals:
    void logReceived(const talv::Log &log);
    void delayReceived(const talv::Delay &delay);
    void requestReceived(const talv::Connection &connection);
    void loadedReceived(const QString &text);

private:
    [[nodiscard]] bool hasListeners() const;

    qsizetype m_received = 0;
    qsizetype m_dropped = 0;
};

} // namespace talv
