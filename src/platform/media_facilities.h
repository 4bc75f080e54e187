#pragma once

#include <QStringList>

#include <memory>

class QObject;

namespace talv {

class CodeScanners;

// What the application takes from the machine's camera and sound: the code scanners and the
// television form's button sound. They draw on the toolkit's media layer, which is large to load,
// so the program loads them apart from the application and only once they are wanted. Installed
// by the application at start; with none installed there is neither.
class MediaFacilities
{
public:
    virtual ~MediaFacilities() = default;

    // Code scanners on the camera, or on `pictures` (one a frame) when given; null when there
    // are none on this machine.
    [[nodiscard]] virtual std::shared_ptr<CodeScanners>
    makeCodeScanners(const QStringList &pictures) = 0;
    // The television form's button sound, made as a child of `parent` and prepared on a thread of
    // its own without being waited for; null when there is none.
    virtual QObject *prepareButtonSound(QObject *parent) = 0;

    [[nodiscard]] static MediaFacilities *current();
    static void install(std::shared_ptr<MediaFacilities> facilities);
};

} // namespace talv
