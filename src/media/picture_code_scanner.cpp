#include "media/picture_code_scanner.h"
#include "media/decode_worker.h"
#include "media/log_category.h"
#include "media/qr_decoder.h"
#include "platform/scan_window.h"

#include <QDebug>
#include <QTimer>

namespace talv {

PictureCodeScanner::PictureCodeScanner(QStringList pictures, std::chrono::milliseconds framePeriod,
                                       QObject *parent)
    : CodeScanner(parent), m_pictures(std::move(pictures)), m_timer(new QTimer(this)),
      m_worker(new DecodeWorker(this))
{
    m_timer->setInterval(framePeriod);
    connect(m_timer, &QTimer::timeout, this, &PictureCodeScanner::offerNext);
    connect(m_worker, &DecodeWorker::decoded, this, &PictureCodeScanner::onDecoded);
}

PictureCodeScanner::~PictureCodeScanner() = default;

void PictureCodeScanner::start()
{
    if (m_pictures.isEmpty() || isRunning())
        return;
    ++m_run;
    setState(true, TorchState::Unavailable);
    m_timer->start();
    offerNext();
}

void PictureCodeScanner::stop()
{
    m_timer->stop();
    setState(false, TorchState::Unavailable);
}

void PictureCodeScanner::offerNext()
{
    if (m_worker->isBusy())
        return; // the frame is dropped; the next picture waits for the next period
    const QString path = m_pictures.at(m_next);
    m_next = (m_next + 1) % m_pictures.size();
    const QRectF window = scanWindow();
    const QSizeF view = scanView();
    if (!m_worker->offerFrame([path, window, view]() -> QStringList {
            const Result<QImage> picture = QrDecoder::loadPicture(path);
            if (!picture) {
                qCWarning(mediaLog).noquote()
                    << "[Scanner] a picture frame is unreadable:" << picture.error().message;
                return {};
            }
            return QrDecoder::decodeImage(*picture,
                                          ScanWindow::inFrame(window, view, picture->size()));
        }))
        return;
    m_offeredIn = m_run;
}

void PictureCodeScanner::onDecoded(const QStringList &codes)
{
    if (isRunning() && m_offeredIn == m_run && !codes.isEmpty())
        emit detected(codes);
}

} // namespace talv
