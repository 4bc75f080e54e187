#pragma once

#include "records/result.h"

#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace talv {

class CodeScanner;

// The code-scanning facility: makes the scanners of the QR scan page and reads the QR codes of a
// picked picture. Installed by the application at start; with none installed there is no scanner
// and every picture fails to read.
class CodeScanners
{
public:
    virtual ~CodeScanners() = default;

    // A scanner of QR codes facing the back camera, not started; never null.
    [[nodiscard]] virtual std::unique_ptr<CodeScanner> makeScanner() = 0;
    // The QR codes of the picture file at `path` (texts in order; empty when it holds none),
    // read off the UI thread. Fails when the file cannot be read as a picture or is larger than a
    // picture worth decoding. `answer` runs on the thread the facility was made on (the UI
    // thread, where `context` lives too), and not at all once `context` is gone.
    virtual void readPicture(const QString &path, const QObject *context,
                             std::function<void(Result<QStringList>)> answer) = 0;

    [[nodiscard]] static CodeScanners *current();
    static void install(std::shared_ptr<CodeScanners> scanners);
};

} // namespace talv
