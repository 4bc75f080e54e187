#pragma once

// Starting a downloaded installer with administrator rights, only after its code signature was
// checked. Written without Qt so the Windows implementation builds on its own. Texts are UTF-8.
//
// Windows: the system's trust check of the file's Authenticode signature, then the name of the
// signing certificate compared with the configured publisher, then the elevated start (verb
// "runas"), with the file held open against changes from the check until the start.
// Elsewhere there is no such check and no Windows installer to run: every run is refused.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv {

struct InstallerRun
{
    enum class Outcome {
        refused,      // not started: the signature check failed, or nothing can run here
        launchFailed, // the check passed, the elevated start did not happen
        launched      // the elevated start happened (the user is asked to allow it)
    };
    Outcome outcome = Outcome::refused;
    std::string reason;          // why it was refused or failed; the signer when launched
    std::uint32_t errorCode = 0; // the system's error code of a failed start
};

class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // Checks `path` and starts it elevated with `arguments`, each passed as one argument. The
    // signer must be exactly `publisher`; an empty publisher refuses everything. Blocks until the
    // start has happened or failed (call it off the UI thread).
    [[nodiscard]] virtual InstallerRun run(const std::string &path, const std::string &publisher,
                                           const std::vector<std::string> &arguments) = 0;

    // The implementation of this system.
    static std::unique_ptr<InstallerLauncher> create();
};

} // namespace talv
