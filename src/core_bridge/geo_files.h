#pragma once

#include "records/result.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace talv {

// The core's geo-data files. The application carries them as assets; at the core's
// initialisation each one that the home folder lacks is copied there. A file already in the
// home folder is never replaced.
class GeoFiles final
{
public:
    // In the order they are copied.
    static constexpr std::array<const char *, 4> names{"geoip.metadb", "GeoIP.dat", "GeoSite.dat",
                                                       "ASN.mmdb"};
    // Where the application's copies lie (compiled-in resources).
    static constexpr const char *assetFolder = ":/assets/data";

    // Copies every geo-data file that `homeFolder` lacks from `sourceFolder`, one after the
    // other, creating `homeFolder` (with its parents) when missing. Each copy is written to a
    // new file that takes its name only once it is complete on disk, so an interrupted copy
    // never leaves a short file that would count as present later. Yields the names copied;
    // fails at the first file that cannot be copied.
    static Result<QStringList> copyMissing(const QString &sourceFolder, const QString &homeFolder);

    // What ends the process when the copy fails; start-up sets it. By default the process ends
    // with the given code at once.
    using ExitHook = std::function<void(int exitCode)>;
    static void setExitHook(ExitHook hook);
};

// Puts the geo-data files into the home folder (AppPath::homeFolder) from `sourceFolder`. When
// any of them cannot be put there, the exit hook ends the process with code 0; false then.
bool initGeoFiles(const QString &sourceFolder = QString::fromLatin1(GeoFiles::assetFolder));

} // namespace talv
