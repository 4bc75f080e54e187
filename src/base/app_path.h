#pragma once

#include <QString>

#include <stdexcept>

namespace talv {

// No usable path: the platform names no folder, or a file name would leave its folder.
class PathError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The application's folders and the paths of its files. Everything kept between runs lies in the
// home folder, the application's folder inside the per-user data folder; the log file and the
// downloaded installer lie in the documents folder. Each folder is resolved once, at first use.
// Paths use "/" as separator (Qt converts for the system where needed).
class AppPath final
{
public:
    // Name of the application's folder inside the per-user data folder.
    static constexpr const char *applicationFolderName = "TALVERO";
    static constexpr const char *preferencesFileName = "preferences.json";
    static constexpr const char *lockFileName = "Vantor.lock";
    static constexpr const char *coreProgramName = "TALVEROCore";
    static constexpr const char *helperServiceProgramName = "TALVEROHelperService";

    // Throws PathError when the platform names no per-user data folder.
    [[nodiscard]] static QString homeFolder();
    // <home>/profiles
    [[nodiscard]] static QString profilesFolder();
    // <home>/profiles/<id>.yaml. Throws PathError for an id that is not a valid profile id.
    [[nodiscard]] static QString profileFile(const QString &id);
    // A profile id names a file, so it holds only ASCII letters, digits, "-" and "_" (ids made
    // by the client are decimal numbers); anything else, the empty text included, is refused.
    [[nodiscard]] static bool isValidProfileId(const QString &id);
    // <home>/preferences.json
    [[nodiscard]] static QString preferencesFile();
    // <home>/Vantor.lock
    [[nodiscard]] static QString lockFile();
    // <home>/<name> for the application's own fixed file names (geo-data files).
    [[nodiscard]] static QString homeFile(const QString &name);
    // Creates the home folder and its parents when missing and gives the home folder to its owner
    // only; false when that fails.
    static bool ensureHomeFolder();

    // Throws PathError when the platform names no documents folder.
    [[nodiscard]] static QString documentsFolder();

    // The running executable, with its links resolved when they can be: the program that the
    // system's link handler and sign-in entries start.
    [[nodiscard]] static QString runningProgram();
    // The core program and the helper service program beside the running executable.
    [[nodiscard]] static QString coreProgram();
    [[nodiscard]] static QString helperServiceProgram();

    // Tests: fixed folders instead of the platform's; reset drops the overrides and the
    // resolved folders, so the next use resolves them again (from HOME / XDG_DATA_HOME).
    static void setHomeFolderForTesting(const QString &folder);
    static void setDocumentsFolderForTesting(const QString &folder);
    static void resetForTesting();
};

} // namespace talv
