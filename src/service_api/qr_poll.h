#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;

namespace talv {

class QrLoginService;

// One running status poll of a QR login code (made by QrLoginService::startPolling).
//
// Checks may overlap (a slow answer and the next tick); only the first confirmed answer counts,
// so the success callback runs at most once. After `cancel` no answer has any effect.
class QrPoll final : public QObject
{
    Q_OBJECT
public:
    QrPoll(QrLoginService &service, QString deviceCode, std::function<void()> onSuccess,
           QObject *parent = nullptr);

    void cancel();
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isFinished() const { return m_finished; }

private:
    void tick();

    QPointer<QrLoginService> m_service;
    QString m_deviceCode;
    std::function<void()> m_onSuccess;
    QTimer *m_timer;
    bool m_cancelled = false;
    bool m_finished = false;
};

} // namespace talv
