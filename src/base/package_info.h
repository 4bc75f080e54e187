#pragma once

#include <QString>

namespace talv {

// Name, version and build number of the application.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    // The figures of this build.
    [[nodiscard]] static PackageInfo current();

    friend bool operator==(const PackageInfo &, const PackageInfo &) = default;
};

} // namespace talv
