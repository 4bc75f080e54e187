#pragma once

#include "platform/code_scanner.h"

#include <memory>

namespace talv {

// A scanner of this library standing for one made by the media module. The module carries its
// own copy of the scanner's class, whose signals a connection made here by member cannot name;
// this scanner connects to them by signature once and passes them on as its own. Without a
// scanner to stand for (no module), it has no frames and does nothing.
class ForwardingCodeScanner final : public CodeScanner
{
    Q_OBJECT
public:
    explicit ForwardingCodeScanner(std::unique_ptr<CodeScanner> inner, QObject *parent = nullptr);
    ~ForwardingCodeScanner() override;

    [[nodiscard]] bool hasFrames() const override;
    [[nodiscard]] QVariant frame() const override;
    void start() override;
    void stop() override;
    void toggleTorch() override;
    void setScanWindow(QRectF window, QSizeF view) override;

private slots:
    void followInner();

private:
    std::unique_ptr<CodeScanner> m_inner;
};

} // namespace talv
