#pragma once

#include "records/profile.h"
#include "records/result.h"

#include <QByteArray>
#include <QString>

namespace talv {

// The content file of a profile: <home>/profiles/<id>.yaml. The id is checked before a path is
// built from it (AppPath::isValidProfileId); a profile with another id has no file, and every
// operation on it fails.
class ProfileFiles final
{
public:
    // The file's path.
    [[nodiscard]] static Result<QString> path(const Profile &profile);
    // The file's path; an empty file is created first (with its folders) when there is none.
    [[nodiscard]] static Result<QString> getFile(const Profile &profile);
    // Whether the file exists; nothing is created.
    [[nodiscard]] static bool exists(const Profile &profile);
    // Whether the file exists and holds something.
    [[nodiscard]] static bool hasContent(const Profile &profile);
    // getFile, then the file's last modification in microseconds since the epoch.
    [[nodiscard]] static Result<qint64> fileModified(const Profile &profile);
    // Replaces the whole content with `bytes`. The bytes go to a new file beside the old one,
    // which takes the old one's place only once it is complete on disk: a failed or interrupted
    // write leaves the old content as it was. Yields the path.
    static Result<QString> write(const Profile &profile, const QByteArray &bytes);
};

} // namespace talv
