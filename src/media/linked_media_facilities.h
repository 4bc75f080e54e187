#pragma once

#include "platform/media_facilities.h"

namespace talv {

// The media facilities of this library itself: scanners on the camera or on pictures
// (MediaCodeScanners) and the television's button sound (TvButtonSound). The program reaches
// them through the separately loaded media module; tests link them directly.
class LinkedMediaFacilities final : public MediaFacilities
{
public:
    [[nodiscard]] std::shared_ptr<CodeScanners>
    makeCodeScanners(const QStringList &pictures) override;
    QObject *prepareButtonSound(QObject *parent) override;
};

} // namespace talv
