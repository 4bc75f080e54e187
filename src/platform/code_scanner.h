#pragma once

#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QVariant>

namespace talv {

// The torch of the scanner's camera: automatic, off, on, or none to switch (no camera, a camera
// without a torch, or a scanner that is not running).
enum class TorchState { Auto, Off, On, Unavailable };

// A source of frames that reads QR codes: the back camera, or pictures standing in for it. It is
// made stopped; start and stop switch the frames on and off. Frames are decoded on a thread of
// the scanner's own, one at a time: a frame that arrives while one is decoded is dropped. Every
// frame that holds codes is reported through `detected`, on the thread the scanner lives on.
class CodeScanner : public QObject
{
    Q_OBJECT
public:
    explicit CodeScanner(QObject *parent = nullptr);
    ~CodeScanner() override;

    // Whether there are frames to scan at all (false: no camera; the page says so).
    [[nodiscard]] virtual bool hasFrames() const = 0;
    // The last frame to show, a QImage in the variant (camera scanners; null for scanners whose
    // frames are not pictures to show, and before the first frame). It is made when asked, so a
    // frame nobody draws costs nothing; frameChanged says when there is a new one.
    [[nodiscard]] virtual QVariant frame() const { return {}; }
    // Starts the frames (nothing when there are none or they run already).
    virtual void start() = 0;
    // Stops them; a decode under way still ends, but its codes are no longer reported.
    virtual void stop() = 0;
    // Switches the torch between on and off (auto becomes on); only while the scanner runs and
    // its camera has a torch.
    virtual void toggleTorch() = 0;

    // Codes are read only inside `window` of a camera view of `view` units that the frames fill
    // by covering it (ScanWindow); an empty window: the whole frame.
    virtual void setScanWindow(QRectF window, QSizeF view);
    [[nodiscard]] QRectF scanWindow() const { return m_window; }
    [[nodiscard]] QSizeF scanView() const { return m_view; }
    // The pixels of a frame of `frame` pixels in which codes are read.
    [[nodiscard]] QRect frameArea(QSize frame) const;

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] TorchState torchState() const { return m_torch; }

signals:
    // One frame's codes (at least one), in the order they were found, each as its text.
    void detected(const QStringList &codes);
    // After isRunning or torchState changed.
    void stateChanged();
    // A new frame to show came (frame).
    void frameChanged();

protected:
    // Sets the observable state; stateChanged only when something changed.
    void setState(bool running, TorchState torch);

private:
    QRectF m_window;
    QSizeF m_view;
    bool m_running = false;
    TorchState m_torch = TorchState::Unavailable;
};

} // namespace talv
