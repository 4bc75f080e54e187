#pragma once

#include "records/result.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

namespace talv {

// A thread of its own for decoding. Frames are taken one at a time: while one is decoded, the
// next ones are turned away (the camera sends the next soon enough), so nothing queues up.
// Picture reads are queued behind it and always run.
class DecodeWorker final : public QObject
{
    Q_OBJECT
public:
    using FrameJob = std::function<QStringList()>;
    using PictureJob = std::function<Result<QStringList>()>;

    explicit DecodeWorker(QObject *parent = nullptr);
    // Waits for the decode under way; nothing is reported after.
    ~DecodeWorker() override;

    // Runs `job` on the thread unless a frame is being decoded (then false: the frame is
    // dropped). Its codes come through `decoded`, on this object's thread.
    bool offerFrame(FrameJob job);
    [[nodiscard]] bool isBusy() const { return m_busy.load(); }
    // Runs `job` on the thread after what is queued there; `answer` gets its result on this
    // object's thread, and is dropped when `context` (which lives on that thread) is gone.
    void readPicture(PictureJob job, const QObject *context,
                     std::function<void(Result<QStringList>)> answer);

signals:
    // A frame's codes (possibly none).
    void decoded(const QStringList &codes);

private:
    QThread *m_thread;
    QObject *m_onThread; // lives on m_thread: the jobs are posted to it
    std::atomic<bool> m_busy{false};
};

} // namespace talv
