#include "service_api/installer_version.h"

#include <QStringList>
#include <QUrl>

#include <array>

namespace talv {

namespace {

// The parts of a version as whole numbers; none when one is not made of 1 to 18 digits.
std::optional<std::array<qint64, 3>> numbersOf(const QStringList &parts)
{
    std::array<qint64, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        numbers[size_t(i)] = part.toLongLong();
    }
    return numbers;
}

} // namespace

std::optional<QString> versionFromInstallerUrl(const QString &url)
{
    const QString fileName = QUrl(url.trimmed()).fileName();
    QString last = fileName.section(QLatin1Char('_'), -1);
    if (last.size() < 4)
        return std::nullopt;
    last.chop(4);
    last.replace(QLatin1Char('-'), QLatin1Char('.'));
    last.remove(QLatin1Char('v'));
    return last;
}

VersionOrder compareVersions(const QString &remote, const QString &local)
{
    const QStringList remoteParts = remote.split(QLatin1Char('.'));
    const QStringList localParts = local.split(QLatin1Char('.'));
    if (remoteParts.size() != 3 || localParts.size() != 3)
        return VersionOrder::notNewer;
    const auto remoteNumbers = numbersOf(remoteParts);
    const auto localNumbers = numbersOf(localParts);
    if (!remoteNumbers || !localNumbers)
        return VersionOrder::unreadable;
    for (size_t i = 0; i < 3; ++i) {
        if ((*localNumbers)[i] < (*remoteNumbers)[i])
            return VersionOrder::newer;
        if ((*localNumbers)[i] > (*remoteNumbers)[i])
            return VersionOrder::notNewer;
    }
    return VersionOrder::notNewer;
}

bool isNewerVersion(const QString &remote, const QString &local)
{
    return compareVersions(remote, local) == VersionOrder::newer;
}

} // namespace talv
