#pragma once

#include "app/service_worker.h"

#include <QStringList>
#include <QThread>

namespace talv {

// Starts a service worker as the platform's VPN service does: a thread with a ServiceWorker of
// its own, running the entry with the given arguments and then its event loop until quit() (the
// platform ends the worker). The worker's objects are destroyed on that thread when the loop has
// ended.
class ServiceWorkerThread final : public QThread
{
    Q_OBJECT

public:
    explicit ServiceWorkerThread(QStringList arguments, ServiceWorkerOptions options = {},
                                 QObject *parent = nullptr);
    // Ends the worker's event loop and waits for the thread.
    ~ServiceWorkerThread() override;

signals:
    // The entry has returned (emitted on the worker's thread).
    void setUpDone();
    // The entry failed with `error`; the worker keeps its event loop (emitted on its thread).
    void setUpFailed(const QString &error);

protected:
    void run() override;

private:
    QStringList m_arguments;
    ServiceWorkerOptions m_options;
};

} // namespace talv
