#pragma once

#include "core_bridge/core_library_bindings.h"

#include <QLibrary>
#include <QString>

namespace talv {

// The service worker's client of the core library: opens the library, binds its functions and
// hands it the table through which it posts to this process's ports. The library stays loaded
// for the rest of the run (libraries with threads of their own are never unloaded).
class CoreLibraryClient final
{
public:
    static constexpr const char *defaultLibraryName = "libclash.so";

    // Opens `library` (a file name the system's loader searches for, or a path) and calls
    // initNativeApiBridge. Throws CoreLibraryError when the library cannot be opened (with the
    // loader's message) or lacks initNativeApiBridge.
    explicit CoreLibraryClient(const QString &library = QLatin1String(defaultLibraryName));

    CoreLibraryClient(const CoreLibraryClient &) = delete;
    CoreLibraryClient &operator=(const CoreLibraryClient &) = delete;

    [[nodiscard]] CoreLibraryBindings &bindings() { return m_bindings; }
    [[nodiscard]] QString fileName() const { return m_library.fileName(); }

private:
    QLibrary m_library;
    CoreLibraryBindings m_bindings;
};

} // namespace talv
