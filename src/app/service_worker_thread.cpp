#include "app/service_worker_thread.h"
#include "app/log_category.h"

#include <QDebug>

#include <exception>

namespace talv {

ServiceWorkerThread::ServiceWorkerThread(QStringList arguments, ServiceWorkerOptions options,
                                         QObject *parent)
    : QThread(parent), m_arguments(std::move(arguments)), m_options(std::move(options))
{
}

ServiceWorkerThread::~ServiceWorkerThread()
{
    quit();
    wait();
}

void ServiceWorkerThread::run()
{
    ServiceWorker worker(m_options);
    try {
        _service(m_arguments);
        emit setUpDone();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        qCWarning(appLog).noquote() << "[Service] set-up failed:" << message;
        emit setUpFailed(message);
    }
    exec();
}

} // namespace talv
