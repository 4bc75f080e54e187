#pragma once

#include <QString>

#include <optional>

namespace talv {

// The version an installer's address carries in its file name: the last "_"-separated part of
// the file name of the URL's path (query and fragment ignored), without its last four characters
// (the extension), every "-" turned into "." and every "v" removed.
// ".../TALVERO_v1-4-2.exe" gives "1.4.2". None when that part is shorter than four characters.
[[nodiscard]] std::optional<QString> versionFromInstallerUrl(const QString &url);

// How a version the service offers compares with the running one.
enum class VersionOrder {
    newer,     // both have three whole-number parts and the remote one is greater
    notNewer,  // equal or older, or either does not have exactly three parts
    unreadable // three parts each, but one of them is not a whole number
};

[[nodiscard]] VersionOrder compareVersions(const QString &remote, const QString &local);

// True only when the remote version is newer, part by part as numbers (1.10.0 is newer than
// 1.2.3); a version that cannot be read is never newer.
[[nodiscard]] bool isNewerVersion(const QString &remote, const QString &local);

} // namespace talv
