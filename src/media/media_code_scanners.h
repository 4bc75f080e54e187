#pragma once

#include "platform/code_scanners.h"

#include <QStringList>

#include <memory>

namespace talv {

class DecodeWorker;

// The code-scanning facility on this machine: scanners on the camera, or on picture files when
// pictures are given (for a machine without a camera and for tests); picked pictures are read on
// a worker thread of its own.
class MediaCodeScanners final : public CodeScanners
{
public:
    explicit MediaCodeScanners(QStringList pictures = {});
    ~MediaCodeScanners() override;

    [[nodiscard]] std::unique_ptr<CodeScanner> makeScanner() override;
    void readPicture(const QString &path, const QObject *context,
                     std::function<void(Result<QStringList>)> answer) override;

private:
    QStringList m_pictures;
    std::unique_ptr<DecodeWorker> m_worker;
};

} // namespace talv
