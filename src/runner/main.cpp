// TALVERO on Linux: loads the application library data/app.so from the folder of its own
// executable, starts the engine with the program's arguments (without the program name), registers
// the plugins and runs the engine's message loop. The application draws its own window.

#include "app/engine_api.h"
#include "runner/engine_library.h"
#include "runner/engine_project.h"
#include "runner/plugin_registrant.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The folder of the running executable, or empty when the system does not say.
std::string executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';
    std::string file(path);
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = executableFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "TALVERO: cannot find the folder of this program\n");
        return 1;
    }
    const std::string file = folder + "/data/app.so";
    const talv::EngineLibrary library = talv::EngineLibrary::load(file);
    if (!library.api()) {
        std::fprintf(stderr, "%s\n", library.failureText(file).c_str());
        return 1;
    }
    const TalvEngineApi &api = *library.api();

    // The engine resolves the project's paths against the folder of the executable.
    talv::EngineProject project = talv::EngineProject::fromDirectory("data");
    for (int i = 1; i < argc; ++i)
        project.entryArguments.emplace_back(argv[i]);
    std::vector<const char *> arguments;
    const TalvEngineProject cProject = project.toC(arguments);

    TalvEngine *engine = api.engine_create(&cProject);
    TalvViewController *controller = engine ? api.view_controller_create(0, 0, engine) : nullptr;
    if (!controller) {
        if (engine)
            api.engine_destroy(engine);
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    if (!api.view_controller_view(controller)) {
        api.view_controller_destroy(controller);
        return 1;
    }
    engine = api.view_controller_engine(controller);
    talv::RegisterPlugins(api, engine);
    const int code = api.engine_run(engine);
    api.view_controller_destroy(controller);
    return code;
}
