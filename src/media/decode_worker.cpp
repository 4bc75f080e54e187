#include "media/decode_worker.h"

#include <QMetaObject>
#include <QThread>

namespace talv {

DecodeWorker::DecodeWorker(QObject *parent)
    : QObject(parent), m_thread(new QThread), m_onThread(new QObject)
{
    m_thread->setObjectName(QStringLiteral("talv-decode"));
    m_onThread->moveToThread(m_thread);
    m_thread->start();
}

DecodeWorker::~DecodeWorker()
{
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: what it held is deleted here, and what was still queued on it with it.
    delete m_onThread;
    delete m_thread;
}

bool DecodeWorker::offerFrame(FrameJob job)
{
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true))
        return false;
    QPointer<DecodeWorker> self(this);
    QMetaObject::invokeMethod(m_onThread, [self, job = std::move(job), this] {
        const QStringList codes = job();
        QMetaObject::invokeMethod(
            this,
            [self, codes] {
                if (!self)
                    return;
                self->m_busy = false;
                emit self->decoded(codes);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void DecodeWorker::readPicture(PictureJob job, const QObject *context,
                               std::function<void(Result<QStringList>)> answer)
{
    // The answer comes back through this object, which outlives every job (its end waits for
    // the thread); the context is looked at only there, on the thread that owns it.
    QPointer<const QObject> receiver(context);
    QMetaObject::invokeMethod(
        m_onThread, [this, job = std::move(job), receiver, answer = std::move(answer)]() mutable {
            Result<QStringList> result = job();
            QMetaObject::invokeMethod(
                this,
                [receiver, result = std::move(result), answer = std::move(answer)] {
                    if (receiver)
                        answer(result);
                },
                Qt::QueuedConnection);
        });
}

} // namespace talv
