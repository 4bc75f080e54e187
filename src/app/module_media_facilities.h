#pragma once

#include "platform/media_facilities.h"

#include <QString>

namespace talv {

// The media facilities of the media module in `file` (data/media.so beside the application
// library), which is loaded once, when a scanner, a picture or the television's sound is first
// wanted, and stays for the rest of the run. Its scanners come through ModuleCodeScanners. A
// module that is missing or does not load is logged once and leaves neither scanners nor sound.
class ModuleMediaFacilities final : public MediaFacilities
{
public:
    explicit ModuleMediaFacilities(QString file);

    [[nodiscard]] std::shared_ptr<CodeScanners>
    makeCodeScanners(const QStringList &pictures) override;
    QObject *prepareButtonSound(QObject *parent) override;

    // The facilities of the module in `file`, loaded at the first call for that file; null when
    // it cannot be loaded.
    [[nodiscard]] static MediaFacilities *module(const QString &file);

private:
    QString m_file;
};

} // namespace talv
