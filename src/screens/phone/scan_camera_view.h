#pragma once

#include <QPointer>
#include <QWidget>

namespace talv {

class CodeScanner;

// The camera picture of the scan page: the scanner's frames fill the view by covering it, the
// frame of the scan window lies over them (ScannerOverlayPainter), and the scanner reads codes
// only inside that window. Without a camera the window holds a line that says so.
class ScanCameraView final : public QWidget
{
    Q_OBJECT
public:
    explicit ScanCameraView(CodeScanner &scanner, QWidget *parent = nullptr);

    // The scan window now, in the view's logical pixels.
    [[nodiscard]] QRectF scanWindow() const;
    // The line shown without a camera.
    [[nodiscard]] static QString noCameraText();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CodeScanner> m_scanner;
    bool m_hasCamera;
};

} // namespace talv
