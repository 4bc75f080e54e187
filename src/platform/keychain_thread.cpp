#include "platform/keychain_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <utility>

namespace talv {

namespace {

struct Runner
{
    QMutex mutex;
    QThread thread;
    QObject *anchor = nullptr; // receives the work; lives on the thread
    bool stopsWithApplication = false;
};

// Kept for the whole process: the client's job queue stays bound to this thread once it exists.
Runner &runner()
{
    static Runner *const one = new Runner;
    return *one;
}

void stopWithApplication()
{
    Runner &r = runner();
    {
        QMutexLocker lock(&r.mutex);
        r.stopsWithApplication = false;
        r.thread.quit();
    }
    // A backend's blocking call may hold the thread; the end of the program does not wait long.
    r.thread.wait(QDeadlineTimer(2000));
}

} // namespace

void KeychainThread::post(std::function<void()> work)
{
    Runner &r = runner();
    QMutexLocker lock(&r.mutex);
    if (!r.anchor) {
        r.thread.setObjectName(QStringLiteral("keychain"));
        r.anchor = new QObject;
        r.anchor->moveToThread(&r.thread);
    }
    if (!r.thread.isRunning())
        r.thread.start();
    if (!r.stopsWithApplication && QCoreApplication::instance()) {
        qAddPostRoutine(stopWithApplication);
        r.stopsWithApplication = true;
    }
    QMetaObject::invokeMethod(r.anchor, std::move(work), Qt::QueuedConnection);
}

void KeychainThread::run(Make make, QObject *receiver, Finished finished)
{
    post([make = std::move(make), receiver, finished = std::move(finished)] {
        QKeychain::Job *job = make();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(
            job, &QKeychain::Job::finished, job, [receiver, finished](QKeychain::Job *done) {
                KeychainAnswer answer{done->error(), done->errorString(), {}};
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                    answer.data = read->binaryData();
                QMetaObject::invokeMethod(
                    receiver, [finished, answer] { finished(answer); }, Qt::QueuedConnection);
            });
        job->start();
    });
}

bool KeychainThread::isCurrent()
{
    return QThread::currentThread() == &runner().thread;
}

} // namespace talv
