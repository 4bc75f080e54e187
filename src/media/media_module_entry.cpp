// The media module's one exported function: the facilities it carries. The program loads the
// module (data/media.so beside the application library) once a scanner or the television's
// sound is first wanted; everything else in it is hidden.

#include "media/linked_media_facilities.h"

extern "C" __attribute__((visibility("default"))) talv::MediaFacilities *talv_media_facilities()
{
    static talv::LinkedMediaFacilities facilities;
    return &facilities;
}
