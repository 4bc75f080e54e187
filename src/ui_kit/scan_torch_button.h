#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace talv {

class CodeScanner;

// The torch button of the QR scan page: a white torch icon on a round ground that follows the
// scanner's torch (auto and on: orange; off: black at 12 %; unavailable: none, and the button
// is disabled). A click toggles the torch. It follows the scanner's state changes.
class ScanTorchButton final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int iconSize = 32;
    static constexpr int padding = 8;

    explicit ScanTorchButton(CodeScanner *scanner, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<CodeScanner> m_scanner;
};

} // namespace talv
