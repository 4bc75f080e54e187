#include "base/package_info.h"

#include "build_info.h"

namespace talv {

PackageInfo PackageInfo::current()
{
    return PackageInfo{QStringLiteral("TALVERO"), QStringLiteral("talvero"),
                       QStringLiteral(TALV_BUILD_VERSION), QStringLiteral(TALV_BUILD_NUMBER)};
}

} // namespace talv
