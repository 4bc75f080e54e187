/*
 * Passes camera frames to a decode worker and reports the codes it finds while the scanner runs.
 * The video sink delivers frames to onFrame(), which offers each usable one as a job, and the
 * results return through onDecoded(). A run number, raised by start() and noted with each accepted
 * frame, keeps results of an earlier run from being reported. The running and torch states follow
 * the camera's own signals through updateState().
 */
#include "media/camera_code_scanner.h"
#include "media/decode_worker.h"
#include "media/log_category.h"
#include "media/qr_decoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace talv {

namespace {

// The codes of a frame: planar formats are read straight from their brightness plane, the others
// are converted to an image first.
QStringList decodeFrame(QVideoFrame frame, QRect area)
{
    // The formats listed start with an 8-bit brightness plane in full resolution, so plane 0 can
    // be decoded without a colour conversion.
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        if (frame.map(QVideoFrame::ReadOnly)) {
            // The plane's memory may be read only while the frame is mapped, so unmapping waits
            // for the decoder. The bytes per line are passed because rows can be padded beyond the
            // width.
            const QStringList codes = QrDecoder::decodeLuminance(
                frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), area);
            frame.unmap();
            return codes;
        }
        // A frame that cannot be mapped still gets its chance through the image conversion below.
        break;
    default:
        break;
    }
    return QrDecoder::decodeImage(frame.toImage(), area);
}

QCameraDevice backCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    }
    // Without a back-facing camera the default one serves; a null device tells the constructor
    // that there is none at all.
    return cameras.isEmpty() ? QCameraDevice() : QMediaDevices::defaultVideoInput();
}

} // namespace

CameraCodeScanner::CameraCodeScanner(QObject *parent)
    : CodeScanner(parent), m_worker(new DecodeWorker(this))
{
    connect(m_worker, &DecodeWorker::decoded, this, &CameraCodeScanner::onDecoded);
    const QCameraDevice device = backCamera();
    if (device.isNull()) {
        qCInfo(mediaLog) << "[Scanner] no camera";
        // The camera and its sink are not created, so start() and stop() do nothing and frame()
        // gives an empty variant.
        return;
    }
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraCodeScanner::onFrame);
    connect(m_camera, &QCamera::activeChanged, this, &CameraCodeScanner::updateState);
    connect(m_camera, &QCamera::torchModeChanged, this, &CameraCodeScanner::updateState);
    connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        qCWarning(mediaLog).noquote() << "[Scanner] the camera failed:" << text;
    });
}

QVariant CameraCodeScanner::frame() const
{
    const QVideoFrame shown = m_sink ? m_sink->videoFrame() : QVideoFrame();
    if (!shown.isValid())
        return {};
    return QVariant::fromValue(shown.toImage());
}

CameraCodeScanner::~CameraCodeScanner()
{
    // Done while this object is still complete, since stopping can raise activeChanged and so call
    // updateState().
    if (m_camera)
        m_camera->stop();
}

void CameraCodeScanner::start()
{
    if (!m_camera)
        return;
    // Raised before the camera starts, so frames of the new run are not counted to the old one.
    ++m_run;
    m_camera->start();
}

void CameraCodeScanner::stop()
{
    if (m_camera)
        m_camera->stop();
}

void CameraCodeScanner::toggleTorch()
{
    const TorchState torch = torchState();
    if (!isRunning() || torch == TorchState::Unavailable)
        return;
    // Auto counts as not on and is switched to on. The new state is not set here but arrives
    // through torchModeChanged.
    m_camera->setTorchMode(torch == TorchState::On ? QCamera::TorchOff : QCamera::TorchOn);
}

void CameraCodeScanner::updateState()
{
    const bool running = m_camera && m_camera->isActive();
    // Stays so when the camera is inactive or cannot switch its torch on; toggleTorch() then does
    // nothing.
    TorchState torch = TorchState::Unavailable;
    if (running && m_camera->isTorchModeSupported(QCamera::TorchOn)) {
        switch (m_camera->torchMode()) {
        case QCamera::TorchAuto:
            torch = TorchState::Auto;
            break;
        case QCamera::TorchOn:
            torch = TorchState::On;
            break;
        case QCamera::TorchOff:
            torch = TorchState::Off;
            break;
        }
    }
    setState(running, torch);
}

void CameraCodeScanner::onFrame(const QVideoFrame &frame)
{
    // Comes before the tests, so that users of frame() also learn of an invalid frame or one that
    // arrives while the scanner is not running.
    emit frameChanged();
    if (!isRunning() || !frame.isValid())
        return;
    const QRect area = frameArea(frame.size());
    // The job holds copies of the frame and area and needs nothing from the scanner. The run is
    // noted only for an accepted frame; noting it for a refused one would let a pending result of
    // an earlier run pass as current.
    if (m_worker->offerFrame([frame, area] { return decodeFrame(frame, area); }))
        m_offeredIn = m_run;
}

void CameraCodeScanner::onDecoded(const QStringList &codes)
{
    // A frame accepted in run 1 and decoded after a restart compares 1 with 2 and is dropped,
    // unless a frame of run 2 has been accepted by then.
    if (isRunning() && m_offeredIn == m_run && !codes.isEmpty())
        emit detected(codes);
}

} // namespace talv
