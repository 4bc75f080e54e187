#include "runner/engine_project.h"

namespace talv {

namespace {

#ifdef _WIN32
constexpr TalvPathChar separator = L'\\';
#define TALV_PATH(text) L##text
#else
constexpr TalvPathChar separator = '/';
#define TALV_PATH(text) text
#endif

} // namespace

EngineProject EngineProject::fromDirectory(const PathString &directory)
{
    EngineProject project;
    project.assetFolder = directory + separator + TALV_PATH("assets");
    project.icuDataFile = directory + separator + TALV_PATH("icudtl.dat");
    project.appLibrary = directory + separator + TALV_PATH("app.so");
    return project;
}

TalvEngineProject EngineProject::toC(std::vector<const char *> &argv) const
{
    argv.clear();
    for (const std::string &argument : entryArguments)
        argv.push_back(argument.c_str());
    TalvEngineProject project{};
    project.asset_folder = assetFolder.c_str();
    project.icu_data_file = icuDataFile.c_str();
    project.app_library = appLibrary.c_str();
    project.entry_name = entryName.c_str();
    project.entry_argc = static_cast<int>(argv.size());
    project.entry_argv = argv.empty() ? nullptr : argv.data();
    return project;
}

} // namespace talv
