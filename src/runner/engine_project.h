#pragma once

#include "app/engine_api.h"

#include <string>
#include <vector>

namespace talv {

using PathString = std::basic_string<TalvPathChar>;

// What the engine is started with: its asset folder, its ICU data, the application library and
// the application's entry with its arguments. A plain value.
struct EngineProject final
{
    // The project of a directory: "<dir>/assets", "<dir>/icudtl.dat" and "<dir>/app.so", with
    // the system's separator; the default entry and no arguments.
    static EngineProject fromDirectory(const PathString &directory);

    // The C form for the engine, borrowing this project's texts; `argv` receives the argument
    // pointers and must live as long as the result.
    [[nodiscard]] TalvEngineProject toC(std::vector<const char *> &argv) const;

    PathString assetFolder;
    PathString icuDataFile;
    PathString appLibrary;
    std::string entryName;
    std::vector<std::string> entryArguments;
};

} // namespace talv
