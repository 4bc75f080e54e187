#include "media/linked_media_facilities.h"

#include "media/media_code_scanners.h"
#include "media/tv_button_sound.h"

namespace talv {

std::shared_ptr<CodeScanners> LinkedMediaFacilities::makeCodeScanners(const QStringList &pictures)
{
    return std::make_shared<MediaCodeScanners>(pictures);
}

QObject *LinkedMediaFacilities::prepareButtonSound(QObject *parent)
{
    auto *sound = new TvButtonSound(parent);
    (void)sound->init();
    return sound;
}

} // namespace talv
