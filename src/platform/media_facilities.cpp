#include "platform/media_facilities.h"

namespace talv {

namespace {

std::shared_ptr<MediaFacilities> &installedFacilities()
{
    static std::shared_ptr<MediaFacilities> facilities;
    return facilities;
}

} // namespace

MediaFacilities *MediaFacilities::current()
{
    return installedFacilities().get();
}

void MediaFacilities::install(std::shared_ptr<MediaFacilities> facilities)
{
    installedFacilities() = std::move(facilities);
}

} // namespace talv
