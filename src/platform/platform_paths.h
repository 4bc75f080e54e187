#pragma once

#include <QString>

namespace talv {

// The per-user folders and program names the operating system gives. Empty texts when the
// system cannot name a folder.
class PlatformPaths final
{
public:
    // The per-user folder for application data (Linux: $XDG_DATA_HOME, else ~/.local/share;
    // Windows: the local application-data folder).
    [[nodiscard]] static QString dataFolder();
    // The user's documents folder (Linux: XDG_DOCUMENTS_DIR, else ~/Documents).
    [[nodiscard]] static QString documentsFolder();
    // The folder of the running executable.
    [[nodiscard]] static QString executableFolder();
    // The file of the program `baseName` in `folder` ("TALVEROCore" -> "TALVEROCore.exe" on
    // Windows).
    [[nodiscard]] static QString programFile(const QString &folder, const QString &baseName);
};

} // namespace talv
