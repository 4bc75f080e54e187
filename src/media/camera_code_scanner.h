#pragma once

#include "platform/code_scanner.h"

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace talv {

class DecodeWorker;

// The scanner on the machine's camera: the back camera, else the first one there is. Its frames
// go to the video sink (frame gives the last one to show) and, one at a time, to the decoder.
// Without a camera hasFrames is false and start does nothing.
class CameraCodeScanner final : public CodeScanner
{
    Q_OBJECT
public:
    explicit CameraCodeScanner(QObject *parent = nullptr);
    ~CameraCodeScanner() override;

    [[nodiscard]] bool hasFrames() const override { return m_camera != nullptr; }
    void start() override;
    void stop() override;
    void toggleTorch() override;
    [[nodiscard]] QVariant frame() const override;

    // The frames as they come (null without a camera).
    [[nodiscard]] QVideoSink *videoSink() const { return m_sink; }

private:
    void onFrame(const QVideoFrame &frame);
    void onDecoded(const QStringList &codes);
    void updateState();

    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    DecodeWorker *m_worker;
    // Each start begins a new run; a frame offered in an earlier run reports nothing.
    int m_run = 0;
    int m_offeredIn = 0;
};

} // namespace talv
