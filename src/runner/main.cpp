// TALVERO: the program the user starts. It loads the application library data/app.so from the
// folder of its own executable and runs the application's entry with the program's arguments
// (without the program name).

#include "app/app_entry.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
    const std::string library = folder + "/data/app.so";
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "TALVERO: cannot load the application %s: %s\n", library.c_str(),
                     dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<TalvAppMain>(dlsym(handle, TALV_APP_ENTRY_NAME));
    if (!entry) {
        std::fprintf(stderr, "TALVERO: the application %s has no entry %s\n", library.c_str(),
                     TALV_APP_ENTRY_NAME);
        return 1;
    }
    // The library stays loaded until the process ends.
    return entry(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
}
