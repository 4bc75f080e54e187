#pragma once

#include <QMetaObject>
#include <QWidget>

#include <memory>

namespace talv {

class CodeScanner;
class ScanCameraView;
class ScanIconButton;
class ScanTorchButton;

// The camera page that reads QR codes inside a square window: a login code of a desktop or
// television opens the page that authorises that login; the torch button switches the camera's
// torch, the close button goes back, and the pick-image button reads a profile address off a
// picture. The scanner runs while the page lives and the application is in front; it keeps
// running below the pages opened above this one.
class QrScanPage final : public QWidget
{
    Q_OBJECT
public:
    // Sizes in logical pixels (the page is laid out in screen units).
    static constexpr int barHeight = 56;
    static constexpr int iconSize = 32;
    static constexpr int barButtonPadding = 8;
    static constexpr int barSideMargin = 8;
    static constexpr int pickPadding = 16;
    static constexpr int pickBottom = 32;

    explicit QrScanPage(QWidget *parent = nullptr);
    ~QrScanPage() override;

    [[nodiscard]] CodeScanner &scanner() const { return *m_scanner; }
    // Whether detections are heard now (between a start of the page or a return to the front and
    // the application going inactive).
    [[nodiscard]] bool listens() const { return bool(m_barcodeSubscription); }

    // One frame's codes: the first one, when it is a login code (a JSON object whose
    // "deviceCode" and "deviceName" are texts or absent), opens the authorise-login page above
    // this one; any other text is ignored.
    void onBarcode(const QStringList &codes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void listen();
    void stopListening();
    // Closes the page; the detections still on their way are not heard any more.
    void leave();
    void onApplicationState(Qt::ApplicationState state);

    std::unique_ptr<CodeScanner> m_scanner;
    QMetaObject::Connection m_barcodeSubscription;
    ScanCameraView *m_camera;
    ScanIconButton *m_close;
    ScanTorchButton *m_torch;
    ScanIconButton *m_pick;
};

} // namespace talv
