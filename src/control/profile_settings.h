#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace talv {

// Limits and fixed texts of the subscription download. Tests may assign to profileSettings().
struct ProfileSettings
{
    // The User-Agent header of every subscription download.
    QByteArray userAgent = "TalveroApp/1.0.0";
    // Largest subscription body taken; a larger answer fails the download (its Content-Length
    // is checked first, the bytes received are counted while they arrive).
    qint64 maxBodyBytes = qint64(32) * 1024 * 1024;
};

// The settings in force for this process.
inline ProfileSettings &profileSettings()
{
    static ProfileSettings current;
    return current;
}

} // namespace talv
